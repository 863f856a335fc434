import "i18next";
import type { Catalogue } from "./language";

// Unknown keys become compile errors in every screen that asks for a text.
declare module "i18next" {
  interface CustomTypeOptions {
    defaultNS: "translation";
    resources: { translation: Catalogue };
  }
}
