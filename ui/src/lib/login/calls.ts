// The sign-in screen's steps: resuming a stored session, starting a sign-in in the browser and reading its
// state back, and what the card says about it. The sign-in itself ends outside the screen (the browser, the
// program's loopback server); its outcome arrives as a backend event that changes the session state.
import { get } from 'svelte/store';
import * as auth from '../auth';
import { NETWORK_MESSAGE, errorText, formatError, isNetworkError } from '../errors';
import { ensureValidToken } from '../guard';
import { showErrorToast } from '../notices';
import { loginStatus, setAuthError, setLoggedIn, setLoginStatus, type UiLoginStatus } from '../session';
import { initializeConfig } from '../startup';

/** Resumes a stored session; true when the user is signed in again. Failures are toasted. */
export async function resumeSession(): Promise<boolean> {
  try {
    await initializeConfig();
    const restored = await auth.restoreSession();
    if (restored.success && restored.user_profile) {
      setLoggedIn(restored.user_profile);
      return true;
    }
  } catch (error) {
    console.error('初期化エラー:', error);
    showErrorToast(formatError(error, '初期化に失敗しました'));
  }
  return false;
}

/** Reads the program's sign-in state into the session; a stored session that expired is renewed first. */
export async function checkLoginStatus(): Promise<void> {
  try {
    const status = await auth.getLoginStatus();
    setLoginStatus(status);
    if (status === 'LoggedIn') {
      const profile = await auth.getUserProfile();
      if (profile) setLoggedIn(profile);
    } else if (status === 'TokenExpired') {
      try {
        if (await ensureValidToken()) await checkLoginStatus();
      } catch (error) {
        console.error('トークン更新に失敗:', error);
        showErrorToast(formatError(error, 'トークンの更新に失敗しました。再ログインしてください。'));
      }
    }
  } catch (error) {
    const current = get(loginStatus);
    if (current === 'LoggedIn' || current === 'TokenExpired') {
      setAuthError(errorText(error) || 'ログイン状態の確認に失敗しました');
    }
  }
}

/**
 * Starts a sign-in: the program opens the browser on the sign-in page. True when it did, so the outcome is
 * now awaited from the browser; false when the start was refused or failed (the session then holds why).
 */
export async function startSignIn(): Promise<boolean> {
  setLoginStatus('LoggingIn');
  try {
    let result;
    try {
      result = await auth.startLogin();
    } catch (error) {
      console.error('ログイン開始に失敗:', error);
      throw error;
    }
    if (!result.success) {
      setAuthError(result.message);
      return false;
    }
    await checkLoginStatus();
    return true;
  } catch (error) {
    setAuthError(errorText(error) || 'ログインに失敗しました');
    showErrorToast(formatError(error, 'ログインに失敗しました'));
    return false;
  }
}

export type SignInNotice =
  | { kind: 'error'; text: string; detail: string | null }
  | { kind: 'progress'; text: string }
  | null;

const shown = (text: string) => (isNetworkError(text) ? NETWORK_MESSAGE : text);

/**
 * What the card says under its button: why the last sign-in failed, with the backend's explanation when it
 * sent one (network trouble in the app's words), or that the one started in the browser is still under way.
 * `awaiting` is true once the browser was opened, until the next press; meanwhile the program reports the
 * user as not signed in yet, and the outcome comes as an event. While the start itself runs, the button
 * says so.
 */
export function signInNotice(status: UiLoginStatus, details: string | null, awaiting: boolean): SignInNotice {
  if (typeof status === 'object') {
    const text = shown(status.Error || 'ログインに失敗しました');
    const detail = details ? shown(details) : null;
    return { kind: 'error', text, detail: detail === text ? null : detail };
  }
  if (awaiting && status === 'NotLoggedIn') return { kind: 'progress', text: 'ログイン中...' };
  return null;
}
