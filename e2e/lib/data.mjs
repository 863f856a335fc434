// Vault contents that journeys start from, stored through tessera-cmd before
// the program starts (the program then opens on its lock screen).
import { seedProfile } from "./vault.mjs";

export function sampleGroups() {
  return [
    {
      id: "grp-1700000000000-abcde",
      name: "Mail",
      columns: [
        { id: "col-1700000000000-1", name: "Service", isPassword: false },
        { id: "col-1700000000000-2", name: "Password", isPassword: true },
      ],
      rows: [
        {
          id: "3f1c2b6e-0d1a-4c4e-9a51-6d2c9e3b7a10",
          cells: { "col-1700000000000-1": "mail.example", "col-1700000000000-2": "p@ss-mail" },
        },
        {
          id: "8a7b6c5d-4e3f-4a2b-9c1d-0e9f8a7b6c5d",
          cells: { "col-1700000000000-1": "backup mail", "col-1700000000000-2": "" },
        },
      ],
    },
    {
      id: "grp-1700000000001-fghij",
      name: "銀行",
      columns: [{ id: "col-1700000000001-1", name: "口座", isPassword: false }],
      rows: [{ id: "1b2c3d4e-5f60-4718-8a9b-0c1d2e3f4a5b", cells: { "col-1700000000001-1": "普通 1234567" } }],
    },
    { id: "grp-1700000000002-klmno", name: "Empty", columns: [], rows: [] },
  ];
}

/** Sets the master password and stores `groups` (and `settings`, when given) in the profile. */
export async function seedVault(profile, password, groups = sampleGroups(), settings = null) {
  const commands = [
    { cmd: "set_master_password", args: { password } },
    { cmd: "save_groups", args: { groups } },
  ];
  if (settings) commands.push({ cmd: "save_settings", args: { settings } });
  await seedProfile(profile, commands);
}
