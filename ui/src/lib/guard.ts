// The session side every signed-in screen runs: backend sign-in events, the start-up configuration check,
// the token and network monitors, and the guard that restores the session before a screen shows anything.
// A restored session and a network found again are also when actions kept offline are sent.
import * as auth from './auth';
import { get } from 'svelte/store';
import { listen } from './bridge';
import type { UserProfile } from './commands';
import { networkStatus } from './connectivity';
import { errorText, formatError, isAuthNetworkError } from './errors';
import { showErrorToast } from './notices';
import { networkChecked, startOfflineQueue } from './offline/queue';
import { navigate } from './router';
import { setAuthError, setLoggedIn } from './session';
import { checkAndRestore, takeEarlyRestore } from './startup';

/** Raises one of the window-level notifications the screens may listen to. */
export function notify(name: string, detail: unknown): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

let listenersReady = false;

/** Registers the backend's sign-in events once per page load. */
export function initAuthListeners(): void {
  if (listenersReady) {
    console.log('認証イベントリスナーは既に初期化されています');
    return;
  }
  listenersReady = true;
  listen<{ user: UserProfile }>('auth-success', (payload) => setLoggedIn(payload.user));
  listen<{ error: string; details?: string }>('auth-error', (payload) => setAuthError(payload.error, payload.details ?? null));
}

/** Checks the lockout, renews the bearer token when due, and reports whether the session can go on. */
export async function ensureValidToken(): Promise<boolean> {
  try {
    const lockout = await auth.checkSecurityLockout();
    if (lockout.is_locked) {
      notify('auth:security-lockout', lockout);
      return false;
    }
    try {
      const refreshed = await auth.autoRefreshJwtIfNeeded();
      if (refreshed != null) {
        console.log('✅ JWTトークンが自動更新されました');
        notify('auth:token-refreshed', refreshed);
      }
      return true;
    } catch (error) {
      console.error('JWT自動更新に失敗:', error);
      const failure = await auth.recordAuthFailure('token_refresh_failed');
      if (failure.is_violation) {
        notify('auth:security-violation', failure);
        return false;
      }
      notify('auth:reauth-required', await auth.handleTokenRefreshFailure(errorText(error)));
      return false;
    }
  } catch (error) {
    console.error('トークン状態チェックに失敗:', error);
    if (isAuthNetworkError(error)) {
      try {
        notify('auth:network-error', await auth.handleNetworkError(errorText(error), 'トークン状態チェック'));
      } catch (handling) {
        console.error('ネットワークエラー処理に失敗:', handling);
      }
    }
    return false;
  }
}

const TOKEN_CHECK_MS = 300_000;
const NETWORK_CHECK_MS = 60_000;
let tokenTimer: ReturnType<typeof setInterval> | null = null;
let networkTimer: ReturnType<typeof setInterval> | null = null;

export function startTokenMonitor(): void {
  if (tokenTimer) {
    console.log('トークン監視は既に開始されています');
    return;
  }
  tokenTimer = setInterval(() => {
    ensureValidToken().catch((error) => console.error('定期トークンチェックでエラー:', error));
  }, TOKEN_CHECK_MS);
  console.log('トークン監視を開始しました');
}

export function stopTokenMonitor(): void {
  if (!tokenTimer) return;
  clearInterval(tokenTimer);
  tokenTimer = null;
  console.log('トークン監視を停止しました');
}

async function checkNetwork(): Promise<void> {
  try {
    const status = await auth.checkNetworkConnectivity();
    const previous = get(networkStatus);
    networkStatus.set(status);
    networkChecked(status, previous);
    notify('auth:network-status-update', status);
    if (status.is_online) {
      await auth.switchToOnlineMode().catch((error) => console.error('オンラインモード復帰に失敗:', error));
    }
  } catch (error) {
    console.error('ネットワーク監視でエラー:', error);
  }
}

declare global {
  interface Window {
    /** Set by an end-to-end test in a window driven by WebDriver: the network monitor's period, in ms. */
    __tarnwickTestNetworkCheckMs?: number;
  }
}

/**
 * The network monitor's period: 60 s, or, in a window driven by WebDriver, the one an end-to-end test set
 * (it then raises "tarnwick:test-hooks" to have a running monitor take it up).
 */
function networkCheckMs(): number {
  const wanted = typeof navigator !== 'undefined' && navigator.webdriver === true ? window.__tarnwickTestNetworkCheckMs : undefined;
  return typeof wanted === 'number' && Number.isFinite(wanted) && wanted >= 100 ? wanted : NETWORK_CHECK_MS;
}

function onTestHooks(): void {
  if (!networkTimer) return;
  clearInterval(networkTimer);
  networkTimer = setInterval(checkNetwork, networkCheckMs());
}

export function startNetworkMonitor(): void {
  if (networkTimer) {
    console.log('ネットワーク監視は既に開始されています');
    return;
  }
  networkTimer = setInterval(checkNetwork, networkCheckMs());
  if (typeof navigator !== 'undefined' && navigator.webdriver === true) window.addEventListener('tarnwick:test-hooks', onTestHooks);
  console.log('ネットワーク監視を開始しました');
}

export function stopNetworkMonitor(): void {
  if (!networkTimer) return;
  clearInterval(networkTimer);
  networkTimer = null;
  window.removeEventListener('tarnwick:test-hooks', onTestHooks);
  networkStatus.set(null);
  console.log('ネットワーク監視を停止しました');
}

export function stopAllMonitoring(): void {
  stopTokenMonitor();
  stopNetworkMonitor();
}

export interface GuardOptions {
  redirectTo?: string;
  registerListeners?: boolean;
}

/** Restores the session before a signed-in screen shows anything; false means it has sent the user away. */
export async function sessionGuard({ redirectTo = '/login', registerListeners = false }: GuardOptions = {}): Promise<boolean> {
  try {
    if (registerListeners) initAuthListeners();
    const restored = await (takeEarlyRestore() ?? checkAndRestore());
    if (restored.success && restored.user_profile) {
      setLoggedIn(restored.user_profile);
      startTokenMonitor();
      startNetworkMonitor();
      startOfflineQueue().catch((error) => console.error('未送信の記録の確認に失敗:', error));
      return true;
    }
    navigate(redirectTo, { replace: true });
    return false;
  } catch (error) {
    console.error('セッション復元エラー:', error);
    showErrorToast(formatError(error, 'セッションの復元に失敗しました'));
    navigate(redirectTo, { replace: true });
    return false;
  }
}
