// The accessibility rules of WCAG 2.1 levels A and AA, checked on the page as
// it stands by axe-core, injected through WebDriver into the page under test.
import fs from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const AXE_SOURCE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const WCAG_21_AA = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];

/**
 * The violations on the page now, each as its rule, impact and the first few
 * elements at fault, ready for an assertion message. Empty when the page passes.
 */
export async function accessibilityViolations(page) {
  // A reload drops the script: inject it again whenever the page lacks it.
  const present = await page.run("return typeof window.axe === 'object';");
  if (!present) await page.run(AXE_SOURCE);
  const result = await page.runAsync(
    `const done = arguments[arguments.length - 1];
     // A notice on its way out fades through every shade of its colours: not what anyone reads.
     window.axe
       .run({ exclude: [['[data-sonner-toast][data-removed="true"]']] }, { runOnly: { type: "tag", values: arguments[0] }, resultTypes: ["violations"] })
       .then((r) => done(r.violations.map((v) => ({
         rule: v.id,
         impact: v.impact,
         help: v.help,
         nodes: v.nodes.slice(0, 5).map((n) => ({ target: n.target.join(" "), summary: n.failureSummary })),
       }))))
       .catch((e) => done({ error: String(e) }));`,
    WCAG_21_AA,
  );
  if (result && !Array.isArray(result)) throw new Error(`axe-core failed: ${result.error}`);
  return result;
}
