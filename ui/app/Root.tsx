import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { changeLanguage, currentLanguage, i18next } from "../i18n/language";
import { onBridgeEvent, SESSION_LOCKED_EVENT } from "../shell/bridge";
import { getGroups, getSettings, lockVault } from "../shell/commands";
import { errorText } from "../shell/error-text";
import { useIdleLock } from "../shell/idle-lock";
import { DEFAULT_SETTINGS, type AppSettings, type Group } from "../shell/records";
import { keepPageState } from "../shell/page-state";
import { notifyError, Toasts } from "../shell/toasts";
import { useUpdateCheck } from "../shell/update-check";
import { UpdateDialog } from "../shell/UpdateDialog";
import type { GroupsLoad } from "../workspace/Workspace";
import { useWorkspaceDialogs } from "../workspace/workspace-dialogs";
import { CheckingScreen } from "./CheckingScreen";
import { LazySetupScreen, LazyWorkspace, loadSetupScreen, preloadWorkspace } from "./lazy-parts";
import { LockScreen } from "./LockScreen";
import { askWhereToStart, type StartingPoint } from "./starting-point";

export type Screen = "checking" | "setup" | "locked" | "unlocked";

export function screenOf(passwordSet: boolean | null, unlocked: boolean): Screen {
  if (passwordSet === null) return "checking";
  if (!passwordSet) return "setup";
  return unlocked ? "unlocked" : "locked";
}

/** Keeps the selection when that group is still there, else moves it to the first group. */
export function selectionAfterLoad(selectedId: string, groups: Group[]): string {
  if (groups.length === 0 || groups.some((group) => group.id === selectedId)) return selectedId;
  return groups[0]!.id;
}

interface RootProps {
  /** The first question, asked already by the page's entry; asked here when not. */
  startingPoint?: StartingPoint;
}

/** The root of the page: decides which screen fills the window. */
export function Root({ startingPoint }: RootProps) {
  const [passwordSet, setPasswordSet] = useState<boolean | null>(null);
  const [unlocked, setUnlocked] = useState(false);
  const [groups, setGroups] = useState<Group[]>([]);
  const [selectedGroupId, setSelectedGroupId] = useState("");
  const [settings, setSettings] = useState<AppSettings>(DEFAULT_SETTINGS);
  const dialogs = useWorkspaceDialogs();
  const [groupsLoad, setGroupsLoad] = useState<GroupsLoad>({ state: "loading" });
  const update = useUpdateCheck();
  // Counts what makes a pending get_groups answer stale (a lock, an import),
  // so that groups answered for an earlier unlock are dropped instead of
  // showing up on the lock screen's workspace-to-be or over restored ones.
  const listGeneration = useRef(0);
  const unlockedNow = useRef(false);
  useLayoutEffect(() => {
    unlockedNow.current = unlocked;
  });
  const started = useRef(false);
  // Set once the page knows where it starts from: its state is handed to the
  // shell only from then on, so that a start never overwrites what the page
  // before it kept.
  const [resolved, setResolved] = useState(false);
  const [language, setLanguage] = useState(currentLanguage);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void (async () => {
      const answers = startingPoint ?? askWhereToStart();
      // A lock ended the page before this one; this one starts where it stood.
      const kept = await answers.kept;
      update.start(kept?.update ?? null);
      if (kept?.passwordSet) {
        setPasswordSet(true);
        setSelectedGroupId(kept.selectedGroupId);
        for (const dialog of ["settings", "export", "import"] as const) dialogs.setOpen(dialog, kept.dialogs[dialog]);
        if (kept.language) await changeLanguage(kept.language);
        setResolved(true);
        try {
          const saved = await getSettings();
          setSettings(saved);
        } catch (failure) {
          console.error("初期化エラー:", failure);
          notifyError(errorText(failure));
        }
        return;
      }
      setResolved(true);
      try {
        const set = (await answers.passwordSet) ?? true;
        // The set-up screen's code comes first, so that the screen is whole when it shows
        // (an update offer waits for the screen under it); a failed fetch is retried there.
        if (!set) await loadSetupScreen().catch(() => undefined);
        setPasswordSet(set);
        const saved = await getSettings();
        setSettings(saved);
        if (saved.language) await changeLanguage(saved.language);
      } catch (failure) {
        console.error("初期化エラー:", failure);
        notifyError(errorText(failure));
      }
    })();
    // Runs once per page: the hooks' functions are stable.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const follow = () => setLanguage(currentLanguage());
    i18next.on("languageChanged", follow);
    return () => i18next.off("languageChanged", follow);
  }, []);

  // The shell keeps the latest root state that holds no secret, so that a
  // lock, which ends this page, loses none of it.
  useEffect(() => {
    if (!resolved || passwordSet === null) return;
    keepPageState({
      passwordSet,
      selectedGroupId,
      dialogs: { ...dialogs.open },
      update: update.kept,
      language,
    }).catch((failure: unknown) => console.debug("Page state not kept:", failure));
  }, [resolved, passwordSet, selectedGroupId, dialogs.open, update.kept, language]);

  const unlockAndLoad = useCallback(async () => {
    setUnlocked(true);
    setGroupsLoad({ state: "loading" });
    const generation = listGeneration.current;
    try {
      const loaded = await getGroups();
      if (listGeneration.current !== generation) return;
      setGroups(loaded);
      setSelectedGroupId((selected) => selectionAfterLoad(selected, loaded));
      setGroupsLoad({ state: "loaded" });
    } catch (failure) {
      console.error("グループ取得失敗:", failure);
      notifyError(errorText(failure));
      if (listGeneration.current === generation) setGroupsLoad({ state: "failed", failure: errorText(failure) });
    }
  }, []);

  /** The backend has stored the restored groups already: they become the list without a save. */
  const takeImportedGroups = useCallback((restored: Group[]) => {
    if (!unlockedNow.current) return;
    listGeneration.current += 1;
    setGroups(restored);
    if (restored.length > 0) setSelectedGroupId(restored[0]!.id);
    setGroupsLoad({ state: "loaded" });
  }, []);

  const showLocked = useCallback(() => {
    listGeneration.current += 1;
    unlockedNow.current = false;
    setGroups([]);
    setUnlocked(false);
  }, []);

  const lock = useCallback(async () => {
    try {
      await lockVault();
    } catch (failure) {
      console.error("ロック処理エラー:", failure);
    }
    showLocked();
  }, [showLocked]);

  const lockFromWorkspace = useCallback(() => void lock(), [lock]);

  // The backend locks by itself when the user leaves the machine; the page follows.
  useEffect(
    () =>
      onBridgeEvent((event) => {
        if (event.event === SESSION_LOCKED_EVENT) showLocked();
      }),
    [showLocked],
  );

  const completeSetup = useCallback(() => {
    setPasswordSet(true);
    void unlockAndLoad();
  }, [unlockAndLoad]);

  useIdleLock(unlocked && settings.auto_lock_enabled, settings.auto_lock_time, settings, () => void lock());

  const screen = screenOf(passwordSet, unlocked);
  useEffect(() => (screen === "locked" || screen === "setup" ? preloadWorkspace() : undefined), [screen]);
  // The offer opens only over a screen already drawn: two modal layers opening in one
  // moment would each hide the other from assistive technology. On the lock screen it
  // also waits while a password is being typed, which its opening would interrupt.
  const [settledScreen, setSettledScreen] = useState<Screen>("checking");
  useEffect(() => {
    // After the screen's own effects, in which its dialog has hidden the rest of the page.
    let live = true;
    queueMicrotask(() => live && setSettledScreen(screen));
    return () => {
      live = false;
    };
  }, [screen]);
  const [typingPassword, setTypingPassword] = useState(false);
  const offerHeld = settledScreen !== screen || (screen === "locked" && typingPassword);
  return (
    <>
      {screen === "checking" && <CheckingScreen />}
      {screen === "setup" && <LazySetupScreen onSuccess={completeSetup} />}
      {screen === "locked" && <LockScreen onUnlock={() => void unlockAndLoad()} onTyping={setTypingPassword} />}
      {screen === "unlocked" && (
        <LazyWorkspace
          groups={groups}
          groupsLoad={groupsLoad}
          onGroupsChange={setGroups}
          onGroupsImported={takeImportedGroups}
          selectedGroupId={selectedGroupId}
          onSelectGroup={setSelectedGroupId}
          settings={settings}
          onSettingsSaved={setSettings}
          dialogs={dialogs}
          onLock={lockFromWorkspace}
        />
      )}
      {screen !== "checking" && (
        <UpdateDialog
          update={offerHeld ? null : update.pending}
          onDismiss={update.dismiss}
          resume={update.resumeInstall}
          onInstallingChange={update.setInstalling}
        />
      )}
      <Toasts />
    </>
  );
}
