// Changes to the list of groups. Each returns a new list and leaves the one
// it was given untouched, since the old list may still be on its way to the
// backend.
import type { Group } from "../shell/records";
import { defaultColumnIds, newGroupId } from "./ids";

export interface NewGroupTexts {
  /** The name, already trimmed by the dialog. */
  name: string;
  /** The two starting columns' names, in the language in force when the group is made. */
  titleColumn: string;
  contentColumn: string;
}

export function newGroup({ name, titleColumn, contentColumn }: NewGroupTexts): Group {
  const id = newGroupId();
  const [titleId, contentId] = defaultColumnIds();
  return {
    id,
    name,
    columns: [
      { id: titleId, name: titleColumn, isPassword: false },
      { id: contentId, name: contentColumn, isPassword: false },
    ],
    rows: [],
  };
}

/** Puts the changed group in place of the one with its id; the list is unchanged when there is none. */
export function replaceGroup(groups: readonly Group[], changed: Group): Group[] {
  return groups.map((group) => (group.id === changed.id ? changed : group));
}

export function renameGroup(groups: readonly Group[], id: string, name: string): Group[] {
  return groups.map((group) => (group.id === id ? { ...group, name } : group));
}

export function removeGroup(groups: readonly Group[], id: string): Group[] {
  return groups.filter((group) => group.id !== id);
}

/**
 * Swaps the group with its neighbour above (-1) or below (+1); the order is the one saved and
 * shown. A move past either end gives the list unchanged.
 */
export function moveGroup(groups: readonly Group[], id: string, direction: -1 | 1): Group[] {
  const next = [...groups];
  const from = next.findIndex((group) => group.id === id);
  const to = from + direction;
  if (from < 0 || to < 0 || to >= next.length) return next;
  [next[from], next[to]] = [next[to]!, next[from]!];
  return next;
}

/** The sidebar never removes the last group itself; only a backup or a vault can hold none. */
export function canDeleteGroup(groupCount: number): boolean {
  return groupCount > 1;
}

/** The selection after removing `removedId`: unchanged unless the selected group went. */
export function selectionAfterRemoval(selectedId: string, removedId: string, remaining: readonly Group[]): string {
  if (selectedId !== removedId) return selectedId;
  return remaining[0]?.id ?? "";
}

/** The group the table view shows: the selected one, or the first when the selection names none. */
export function shownGroup(groups: readonly Group[], selectedId: string): Group | undefined {
  return groups.find((group) => group.id === selectedId) ?? groups[0];
}
