// Standard Base64 with padding, for the sealed bridge's keys and boxes. A box
// can carry a whole vault (megabytes), so the text is made in large pieces,
// never a character at a time; engines that have the built-in conversions
// use them.

interface NativeBase64 {
  toBase64?: (this: Uint8Array) => string;
}
interface NativeBase64Constructor {
  fromBase64?: (text: string) => Uint8Array<ArrayBuffer>;
}

// A multiple of 3, so that each piece encodes without padding of its own.
const PIECE_BYTES = 3 * 8192;

export function encodeBase64(bytes: Uint8Array): string {
  const native = (Uint8Array.prototype as NativeBase64).toBase64;
  if (native) return native.call(bytes);
  const pieces: string[] = [];
  for (let start = 0; start < bytes.length; start += PIECE_BYTES) {
    const piece = bytes.subarray(start, start + PIECE_BYTES);
    pieces.push(btoa(String.fromCharCode.apply(null, piece as unknown as number[])));
  }
  return pieces.join("");
}

/** The bytes of standard Base64 text, or null when the text is not Base64. */
export function decodeBase64(text: string): Uint8Array<ArrayBuffer> | null {
  try {
    const native = (Uint8Array as NativeBase64Constructor).fromBase64;
    if (native) return native(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}
