// The layout check's pictures: each screen is kept at a quarter of its size in a few colours,
// small enough to live in the repository, and compared with the approved one with ImageMagick.
// A look that changes beyond the tolerance fails until its new picture is approved (written
// over the old one by a run with TESSERA_LAYOUT_APPROVE=1) and committed with the change.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { runCaptured } from "../lib/processes.mjs";

export const APPROVED = path.join(path.dirname(fileURLToPath(import.meta.url)), "approved");
export const APPROVING = process.env.TESSERA_LAYOUT_APPROVE === "1";
/** Share of a picture's pixels that may differ (font hinting, a caret, a spinner's angle). */
const TOLERANCE = 0.005;
/** How far a pixel's colour may move before it counts as different. */
const FUZZ = "12%";

async function magick(command, args) {
  const result = await runCaptured(command, args);
  if (result.status !== 0 && command !== "compare") throw new Error(`${command} failed: ${result.stderr}`);
  return result;
}

/**
 * Writes the screenshot (base64 PNG) whole and shrunk into `artifacts`, and answers what is wrong
 * with the shrunk one against its approved picture, or null when it passes (or is being approved).
 */
export async function keepPicture(base64, name, artifacts) {
  const whole = path.join(artifacts, `${name}.png`);
  const small = path.join(artifacts, `${name}.small.png`);
  fs.writeFileSync(whole, Buffer.from(base64, "base64"));
  // Without dithering, whose noise would differ from run to run over a flat backdrop.
  await magick("convert", [whole, "-resize", "25%", "+dither", "-colors", "64", "-strip", small]);
  const approved = path.join(APPROVED, `${name}.png`);
  if (APPROVING) {
    fs.mkdirSync(APPROVED, { recursive: true });
    fs.copyFileSync(small, approved);
    return null;
  }
  if (!fs.existsSync(approved)) return `${name}: no approved picture (run with TESSERA_LAYOUT_APPROVE=1 to approve)`;
  const difference = path.join(artifacts, `${name}.difference.png`);
  const result = await magick("compare", ["-metric", "AE", "-fuzz", FUZZ, approved, small, difference]);
  const differing = Number.parseFloat(result.stderr);
  if (Number.isNaN(differing)) return `${name}: cannot compare with the approved picture: ${result.stderr.trim()}`;
  const [width, height] = (await magick("identify", ["-format", "%w %h", small])).stdout.split(" ").map(Number);
  const share = differing / (width * height);
  if (share <= TOLERANCE) {
    fs.rmSync(difference, { force: true });
    return null;
  }
  return `${name}: ${(share * 100).toFixed(2)} % of the picture differs from the approved one (see ${difference})`;
}
