// The window sizes, languages and themes every layout picture is taken in: the program's smallest
// window (1280×720) and the page sizes of a 1366×768 screen scaled to 125 % and 150 % (what is
// left of 1093×614 and 911×512 under the title bar).
const SIZES = [
  [1280, 720],
  [1093, 574],
  [911, 478],
];
const LANGUAGES = ["ja", "en"];
const THEMES = ["light", "dark"];

/** Every size × language × theme, each with its name ("911x478-ja-dark"). */
export function combinations() {
  const all = [];
  for (const [width, height] of SIZES)
    for (const language of LANGUAGES)
      for (const theme of THEMES)
        all.push({ width, height, language, theme, name: `${width}x${height}-${language}-${theme}` });
  return all;
}
