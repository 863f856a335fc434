// One thin wrapper per backend command. Argument keys are camel case, command
// names snake case, exactly as the backend's command table spells them.
import { invoke } from "./bridge";
import type { AppSettings, Group } from "./records";

export const isMasterPasswordSet = () => invoke<boolean>("is_master_password_set");

export const setMasterPassword = (password: string) => invoke<null>("set_master_password", { password });

/** True when the password is right; the backend then holds the vault open. */
export const verifyMasterPassword = (password: string) => invoke<boolean>("verify_master_password", { password });

export const changeMasterPassword = (currentPassword: string, newPassword: string) =>
  invoke<null>("change_master_password", { currentPassword, newPassword });

export const lockVault = () => invoke<null>("lock_app");

export const getGroups = () => invoke<Group[]>("get_groups");

export const saveGroups = (groups: Group[]) => invoke<null>("save_groups", { groups });

/** Answers the text of a backup file; saving it is the page's business. */
export const exportData = (exportPassword: string) => invoke<string>("export_data", { exportPassword });

export const importData = (importPassword: string, rawContent: string) =>
  invoke<Group[]>("import_data", { importPassword, rawContent });

export const getSettings = () => invoke<AppSettings>("get_settings");

export const saveSettings = (settings: AppSettings) => invoke<null>("save_settings", { settings });
