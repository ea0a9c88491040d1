// The preferences in use, for every screen that follows them: read once after sign-in (a file that could not
// be read is then reported, once, as a warning toast) and replaced when the settings dialog reads or saves
// them. Null until the first read has answered.
import { get, writable, type Readable } from 'svelte/store';
import type { Preferences } from '../commands';
import { fetchPreferences, reportFirstRead } from './calls';

const current = writable<Preferences | null>(null);
export const currentPreferences: Readable<Preferences | null> = { subscribe: current.subscribe };

let first: Promise<Preferences | null> | null = null;

/**
 * The preferences, read the first time this is asked (later calls share that read). A read that failed is
 * tried again by the next call; null meanwhile.
 */
export function ensurePreferences(): Promise<Preferences | null> {
  if (first) return first;
  const reading = fetchPreferences().then((read) => {
    // The dialog read or saved them meanwhile: that is newer, and it showed its own warning.
    if (first !== reading) return get(current);
    reportFirstRead(read);
    if ('error' in read) {
      first = null;
      return null;
    }
    current.set(read.preferences);
    return read.preferences;
  });
  first = reading;
  return reading;
}

/** The preferences in use from now on (the dialog's fresh read, or what it saved). */
export function usePreferences(preferences: Preferences): void {
  current.set(preferences);
  first = Promise.resolve(preferences);
}
