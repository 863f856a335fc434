import { Download, Lock, Settings, Upload, type LucideIcon } from "lucide-react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import iconUrl from "../icon.svg";
import FIXED_TEXT from "../i18n/fixed-texts.json";
import { Button } from "../shell/controls/Button";
import { Tooltip } from "../shell/controls/Tooltip";
import { LOCK_SHORTCUT } from "./use-workspace-keys";

interface HeaderBarProps {
  onExport: () => void;
  onImport: () => void;
  onSettings: () => void;
  onLock: () => void;
}

function HeaderButton({
  label,
  icon: Icon,
  onClick,
  className,
  keyShortcuts,
}: {
  label: string;
  icon: LucideIcon;
  onClick: () => void;
  className?: string;
  keyShortcuts?: string;
}) {
  return (
    <Tooltip content={label}>
      <Button
        variant="ghost"
        size="icon"
        aria-label={label}
        aria-keyshortcuts={keyShortcuts}
        onClick={onClick}
        className={className}
      >
        <Icon aria-hidden />
      </Button>
    </Tooltip>
  );
}

export const HeaderBar = memo(function HeaderBar({ onExport, onImport, onSettings, onLock }: HeaderBarProps) {
  const { t } = useTranslation();
  return (
    <header className="flex h-14 shrink-0 select-none items-center justify-between border-b bg-card/80 px-4 backdrop-blur">
      <div className="flex items-center gap-2">
        <img src={iconUrl} alt={FIXED_TEXT.productName} className="h-7 w-7 rounded-md" />
        <span className="font-semibold">{FIXED_TEXT.productName}</span>
      </div>
      <div className="flex items-center gap-1">
        <HeaderButton label={t("common.export")} icon={Download} onClick={onExport} />
        <HeaderButton label={t("common.import")} icon={Upload} onClick={onImport} />
        <HeaderButton label={t("common.settings")} icon={Settings} onClick={onSettings} />
        <div className="mx-1 h-5 w-px bg-border" aria-hidden />
        <HeaderButton
          label={t("common.lock")}
          icon={Lock}
          onClick={onLock}
          keyShortcuts={LOCK_SHORTCUT}
          className="text-muted-foreground hover:text-foreground"
        />
      </div>
    </header>
  );
});
