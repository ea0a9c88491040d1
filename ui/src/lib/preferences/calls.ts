// The preferences' calls: reading them (the defaults, with a warning, when the stored file cannot be read) and
// saving them (a value out of range is refused with the program's text, which the settings dialog shows).
import { invoke } from '../bridge';
import type { Preferences, PreferencesResponse } from '../commands';
import { errorText } from '../errors';
import { ERROR_TOAST_MS, showErrorToast, showToast } from '../notices';

const LOAD_FAILED = '設定の読み込みに失敗しました';
const SAVE_FAILED = '設定の保存に失敗しました';
const SAVED = '設定を保存しました';

/** The preferences in use and the unreadable file's warning, or the text of a call that failed. */
export async function fetchPreferences(): Promise<PreferencesResponse | { error: string }> {
  try {
    return await invoke('get_preferences');
  } catch (error) {
    console.error('設定取得エラー:', error);
    return { error: errorText(error) || LOAD_FAILED };
  }
}

/** The first read's outcome as toasts: the warning of a file that could not be read, or the read's failure. */
export function reportFirstRead(read: PreferencesResponse | { error: string }): void {
  if ('error' in read) showErrorToast(read.error);
  else if (read.warning) showToast(read.warning, 'warning', ERROR_TOAST_MS);
}

/** Saves the whole record. The stored record, after a success toast; or the text for the dialog. */
export async function savePreferences(preferences: Preferences): Promise<{ saved: Preferences } | { error: string }> {
  try {
    const saved = await invoke('set_preferences', { preferences: { ...preferences } });
    showToast(SAVED, 'success', 3000);
    return { saved };
  } catch (error) {
    console.error('設定保存エラー:', error);
    return { error: errorText(error) || SAVE_FAILED };
  }
}
