// The palette's colours as the page's computed style reports them.

/** "rgb(r, g, b)" for an HSL triple written as in the style sheet: "222.2 84% 4.9%". */
export function rgbOfPalette(triple) {
  const [h, s, l] = triple.split(/\s+/).map((part) => Number.parseFloat(part));
  const saturation = s / 100;
  const lightness = l / 100;
  const chroma = (1 - Math.abs(2 * lightness - 1)) * saturation;
  const sector = h / 60;
  const x = chroma * (1 - Math.abs((sector % 2) - 1));
  const [r1, g1, b1] =
    sector < 1
      ? [chroma, x, 0]
      : sector < 2
        ? [x, chroma, 0]
        : sector < 3
          ? [0, chroma, x]
          : sector < 4
            ? [0, x, chroma]
            : sector < 5
              ? [x, 0, chroma]
              : [chroma, 0, x];
  const m = lightness - chroma / 2;
  const channel = (value) => Math.round((value + m) * 255);
  return `rgb(${channel(r1)}, ${channel(g1)}, ${channel(b1)})`;
}

/** The page background of each theme (the palette's --background). */
export const BACKGROUND = { light: rgbOfPalette("0 0% 100%"), dark: rgbOfPalette("222.2 84% 4.9%") };
