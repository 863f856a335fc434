import { useTranslation } from "react-i18next";

/** Shown until the backend says whether a master password exists. */
export function CheckingScreen() {
  const { t } = useTranslation();
  return (
    <main className="flex min-h-screen items-center justify-center">
      <p role="status" className="text-sm text-muted-foreground">
        {t("common.loading")}
      </p>
    </main>
  );
}
