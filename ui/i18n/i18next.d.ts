import "i18next";
import type { ja } from "./ja";

// Unknown keys become compile errors in every screen that asks for a text.
declare module "i18next" {
  interface CustomTypeOptions {
    defaultNS: "translation";
    resources: { translation: typeof ja };
  }
}
