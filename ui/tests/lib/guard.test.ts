import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { networkStatus } from '../../src/lib/connectivity';
import { ensureValidToken, initAuthListeners, sessionGuard, startNetworkMonitor, stopAllMonitoring } from '../../src/lib/guard';
import { beginSessionRestore } from '../../src/lib/startup';
import { toastStore } from '../../src/lib/notices';
import { currentPath } from '../../src/lib/router';
import * as session from '../../src/lib/session';
import { clearQueue } from '../../src/lib/offline/queue';
import { installFakeBridge, profile, type Handlers } from '../support/fakeBridge';

const available = { api_available: true, config_source: 'api_server', message: '' };

beforeEach(() => {
  history.replaceState(null, '', '/');
  currentPath.set('/');
  session.resetSession();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  stopAllMonitoring();
  toastStore.clear();
  vi.restoreAllMocks();
});

describe('session guard', () => {
  it.each([
    ['a restored session', { success: true, requires_login: false, message: '', user_profile: profile }, true, '/'],
    ['success without a profile', { success: true, requires_login: false, message: '', user_profile: null }, false, '/login'],
    ['no stored session', { success: false, requires_login: true, message: '', user_profile: null }, false, '/login'],
  ])('%s', async (_, restored, passes, path) => {
    const bridge = installFakeBridge({ check_api_config_availability: available, restore_session: restored });
    await expect(sessionGuard()).resolves.toBe(passes);
    // A restored session also reads the actions kept on the device (this fake keeps none).
    expect(bridge.names()).toEqual(['check_api_config_availability', 'restore_session', ...(passes ? ['get_offline_queue'] : [])]);
    expect(location.pathname).toBe(path);
    expect(get(session.isAuthenticated)).toBe(passes);
    expect(get(session.currentUserId)).toBe(passes ? 'u-1' : null);
  });

  it('goes on when the configuration check fails, and sends the user away with a toast when restoring throws', async () => {
    installFakeBridge({
      check_api_config_availability: () => {
        throw 'boom';
      },
      restore_session: () => {
        throw 'error sending request';
      },
    });
    await expect(sessionGuard({ redirectTo: '/elsewhere' })).resolves.toBe(false);
    expect(location.pathname).toBe('/elsewhere');
    expect(get(toastStore)).toMatchObject([{ type: 'error', duration: 5000, message: 'ネットワークエラーが発生しました。接続を確認してください。' }]);
  });

  it('takes over the restore begun as the page started, once; a later guard asks again', async () => {
    const restored = { success: true, requires_login: false, message: '', user_profile: profile };
    const bridge = installFakeBridge({ check_api_config_availability: available, restore_session: restored });
    beginSessionRestore();
    expect(bridge.names()).toEqual(['check_api_config_availability']);
    await expect(sessionGuard()).resolves.toBe(true);
    expect(bridge.names()).toEqual(['check_api_config_availability', 'restore_session', 'get_offline_queue']);
    await expect(sessionGuard()).resolves.toBe(true);
    expect(bridge.names().filter((n) => n !== 'get_offline_queue')).toHaveLength(4);
  });

  it('reports a restore begun at start that failed like its own', async () => {
    installFakeBridge({
      check_api_config_availability: available,
      restore_session: () => {
        throw 'error sending request';
      },
    });
    beginSessionRestore();
    await Promise.resolve();
    await expect(sessionGuard()).resolves.toBe(false);
    expect(location.pathname).toBe('/login');
    expect(get(toastStore)).toMatchObject([{ type: 'error', message: 'ネットワークエラーが発生しました。接続を確認してください。' }]);
  });
});

describe('backend sign-in events', () => {
  it('are registered once however often initialisation runs, and drive the session state', () => {
    const bridge = installFakeBridge();
    initAuthListeners();
    initAuthListeners();
    expect(console.log).toHaveBeenCalledWith('認証イベントリスナーは既に初期化されています');
    bridge.emit('auth-success', { user: profile });
    expect(get(session.loginStatus)).toBe('LoggedIn');
    expect(get(session.currentUser)).toEqual({ id: 'u-1', email: 'ada@example.com', name: 'Ada', picture: null });
    bridge.emit('auth-error', { error: 'denied' });
    expect(get(session.loginStatus)).toEqual({ Error: 'denied' });
    expect(get(session.errorMessage)).toBe('denied');
    expect(get(session.isAuthenticated)).toBe(false);
    bridge.emit('auth-error', { error: '認証エラー', details: 'キャンセルされました' });
    expect(get(session.loginStatus)).toEqual({ Error: '認証エラー' });
    expect(get(session.errorDetails)).toBe('キャンセルされました');
  });
});

describe('ensureValidToken', () => {
  const unlocked = { is_locked: false, remaining_seconds: 0, failure_count: 0, message: '' };

  function watch(...names: string[]) {
    const seen: [string, unknown][] = [];
    for (const name of names) window.addEventListener(name, (e) => seen.push([name, (e as CustomEvent).detail]));
    return seen;
  }

  it('never renews while the lockout is active', async () => {
    const bridge = installFakeBridge({ check_security_lockout: { ...unlocked, is_locked: true } });
    const seen = watch('auth:security-lockout');
    await expect(ensureValidToken()).resolves.toBe(false);
    expect(bridge.names()).toEqual(['check_security_lockout']);
    expect(seen).toHaveLength(1);
  });

  it('reports a renewal', async () => {
    installFakeBridge({ check_security_lockout: unlocked, auto_refresh_jwt_if_needed: { access_token: 't' } });
    const seen = watch('auth:token-refreshed');
    await expect(ensureValidToken()).resolves.toBe(true);
    expect(seen).toEqual([['auth:token-refreshed', { access_token: 't' }]]);
  });

  it.each([
    [true, ['check_security_lockout', 'auto_refresh_jwt_if_needed', 'record_auth_failure'], 'auth:security-violation'],
    [false, ['check_security_lockout', 'auto_refresh_jwt_if_needed', 'record_auth_failure', 'handle_token_refresh_failure'], 'auth:reauth-required'],
  ])('a failed renewal counts a failure (violation %s)', async (violation, calls, raised) => {
    const bridge = installFakeBridge({
      check_security_lockout: unlocked,
      auto_refresh_jwt_if_needed: () => {
        throw 'refresh refused';
      },
      record_auth_failure: { is_violation: violation },
      handle_token_refresh_failure: { requires_reauth: true, user_message: 'again' },
    });
    const seen = watch(raised);
    await expect(ensureValidToken()).resolves.toBe(false);
    expect(bridge.names()).toEqual(calls);
    expect(bridge.calls.find((c) => c.cmd === 'record_auth_failure')?.args).toEqual({ errorType: 'token_refresh_failed' });
    if (!violation) expect(bridge.calls.at(-1)?.args).toEqual({ errorMessage: 'refresh refused' });
    expect(seen).toHaveLength(1);
  });

  it.each([
    ['connect refused', true],
    ['store unreadable', false],
  ])('a failed status check (%s) goes to the network handler only for network trouble', async (text, network) => {
    const bridge = installFakeBridge({
      check_security_lockout: () => {
        throw text;
      },
      handle_network_error: { user_message: 'n' },
    });
    await expect(ensureValidToken()).resolves.toBe(false);
    expect(bridge.names().includes('handle_network_error')).toBe(network);
    if (network) expect(bridge.calls[1].args).toEqual({ errorDetails: text, operation: 'トークン状態チェック' });
  });
});

describe('monitors', () => {
  it('keep what the network check found, for the header, until the monitor stops', async () => {
    vi.useFakeTimers();
    const offline = { is_online: false, connectivity_status: 'Offline' as const };
    installFakeBridge({ check_network_connectivity: offline });
    startNetworkMonitor();
    expect(get(networkStatus)).toBeNull();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(get(networkStatus)).toEqual(offline);
    stopAllMonitoring();
    expect(get(networkStatus)).toBeNull();
    vi.useRealTimers();
  });

  it('check the token every 300 s and the network every 60 s, one of each however often started', async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge({
      check_api_config_availability: available,
      restore_session: { success: true, requires_login: false, message: '', user_profile: profile },
      check_security_lockout: { is_locked: false },
      auto_refresh_jwt_if_needed: null,
      check_network_connectivity: { is_online: true },
      switch_to_online_mode: {},
    });
    await sessionGuard();
    await sessionGuard();
    bridge.calls.length = 0;
    await vi.advanceTimersByTimeAsync(300_000);
    const count = (name: string) => bridge.names().filter((n) => n === name).length;
    expect(count('check_network_connectivity')).toBe(5);
    expect(count('switch_to_online_mode')).toBe(5);
    expect(count('auto_refresh_jwt_if_needed')).toBe(1);
    stopAllMonitoring();
    bridge.calls.length = 0;
    await vi.advanceTimersByTimeAsync(600_000);
    expect(bridge.calls).toEqual([]);
    vi.useRealTimers();
  });
});

describe('actions kept offline', () => {
  const restored = { success: true, requires_login: false, message: '', user_profile: profile };
  const waiting = { available: true, unsent: 1, entries: [{ id: 1, state: 'waiting', pressed_at: '2025-01-10T08:00:00+09:00' }] };
  const sends = (bridge: { calls: { cmd: string; args: Record<string, unknown> }[] }) =>
    bridge.calls.filter((c) => c.cmd === 'send_offline_queue').map((c) => c.args);
  afterEach(() => clearQueue());

  it('go when the session is restored, and only when some wait', async () => {
    const handlers: Handlers = { check_api_config_availability: available, restore_session: restored, send_offline_queue: { started: true, unsent: 1 } };
    const none = installFakeBridge({ ...handlers, get_offline_queue: { available: true, unsent: 0, entries: [] } });
    await sessionGuard();
    await vi.waitFor(() => expect(none.names()).toContain('get_offline_queue'));
    expect(sends(none)).toEqual([]);
    const some = installFakeBridge({ ...handlers, get_offline_queue: waiting });
    await sessionGuard();
    await vi.waitFor(() => expect(sends(some)).toEqual([{ now: false }]));
  });

  it('go when the network monitor finds the network, past the retries when it was offline before', async () => {
    vi.useFakeTimers();
    try {
      const online = { is_online: true, connectivity_status: 'Online' as const };
      const offline = { is_online: false, connectivity_status: 'Offline' as const };
      const checks = [online, offline, offline, online, online];
      const bridge = installFakeBridge({
        check_api_config_availability: available,
        restore_session: restored,
        get_offline_queue: waiting,
        send_offline_queue: { started: true, unsent: 1 },
        check_network_connectivity: () => checks.shift() ?? online,
        switch_to_online_mode: {},
      });
      await sessionGuard();
      await vi.advanceTimersByTimeAsync(0);
      bridge.calls.length = 0;
      await vi.advanceTimersByTimeAsync(5 * 60_000);
      expect(sends(bridge)).toEqual([{ now: false }, { now: true }, { now: false }]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('the network monitor checks at the period an end-to-end test sets, only in a window driven by WebDriver', async () => {
    vi.useFakeTimers();
    Object.defineProperty(navigator, 'webdriver', { value: true, configurable: true });
    try {
      const bridge = installFakeBridge({ check_network_connectivity: { is_online: false }, switch_to_online_mode: {} });
      startNetworkMonitor();
      window.__tarnwickTestNetworkCheckMs = 1000;
      window.dispatchEvent(new Event('tarnwick:test-hooks'));
      await vi.advanceTimersByTimeAsync(5000);
      expect(bridge.names().filter((n) => n === 'check_network_connectivity')).toHaveLength(5);
      stopAllMonitoring();
      Object.defineProperty(navigator, 'webdriver', { value: false, configurable: true });
      bridge.calls.length = 0;
      startNetworkMonitor();
      await vi.advanceTimersByTimeAsync(59_000);
      expect(bridge.calls).toEqual([]);
    } finally {
      delete window.__tarnwickTestNetworkCheckMs;
      Object.defineProperty(navigator, 'webdriver', { value: false, configurable: true });
      vi.useRealTimers();
    }
  });
});
