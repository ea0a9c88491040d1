import { flushSync, mount, tick, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LoginResponse } from '../../src/lib/commands';
import { stopAllMonitoring } from '../../src/lib/guard';
import { toastStore } from '../../src/lib/notices';
import { currentPath } from '../../src/lib/router';
import * as session from '../../src/lib/session';
import Login from '../../src/routes/Login.svelte';
import { installFakeBridge, profile, type Handlers } from '../support/fakeBridge';

const noSession = { success: false, requires_login: true, message: '', user_profile: null };
const base: Handlers = {
  check_api_config_availability: { api_available: true, config_source: 'api_server', message: '' },
  restore_session: noSession,
};

let app: Record<string, unknown> | null = null;
const settle = async () => {
  for (let i = 0; i < 10; i++) await tick();
  await new Promise((r) => setTimeout(r, 0));
  flushSync();
};
const button = () => [...document.querySelectorAll('button')].find((b) => b.textContent?.includes('ログイン'));
/** What the card says under its button, and how: [role, its lines, in the error style]. */
const notice = () => {
  const p = document.querySelector('.card .notice');
  if (!p) return null;
  const lines = p.children.length > 0 ? [...p.children].map((line) => line.textContent) : [p.textContent];
  return [p.getAttribute('role'), lines, p.classList.contains('form-error')];
};

async function open(handlers: Handlers) {
  const bridge = installFakeBridge({ ...base, ...handlers });
  app = mount(Login, { target: document.body });
  await settle();
  return bridge;
}

beforeEach(() => {
  history.replaceState(null, '', '/login');
  currentPath.set('/login');
  session.resetSession();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  if (app) unmount(app);
  app = null;
  document.body.innerHTML = '';
  stopAllMonitoring();
  toastStore.clear();
  vi.restoreAllMocks();
});

describe('sign-in screen', () => {
  it('moves straight on with a stored session and never shows the button', async () => {
    await open({ restore_session: { success: true, requires_login: false, message: '', user_profile: profile } });
    expect(location.pathname).toBe('/');
    expect(button()).toBeUndefined();
  });

  it('starts one sign-in however often the button is pressed, then takes the profile', async () => {
    let release: (v: LoginResponse) => void = () => {};
    const bridge = await open({
      start_google_login_via_api: () => new Promise<LoginResponse>((r) => (release = r)),
      get_login_status: 'LoggedIn',
      get_user_profile: profile,
    });
    button()!.click();
    button()!.click();
    await settle();
    expect(button()!.textContent).toContain('ログイン中...');
    expect(button()!.disabled).toBe(true);
    release({ success: true, message: '', auth_url: null });
    await settle();
    expect(bridge.names().filter((n) => n === 'start_google_login_via_api')).toHaveLength(1);
    expect(get(session.isAuthenticated)).toBe(true);
    expect(location.pathname).toBe('/');
  });

  it('stays with the message when the start is refused, the button enabled again', async () => {
    await open({ start_google_login_via_api: { success: false, message: '設定がありません', auth_url: null } });
    button()!.click();
    await settle();
    expect(location.pathname).toBe('/login');
    expect(get(session.loginStatus)).toEqual({ Error: '設定がありません' });
    expect(button()!.disabled).toBe(false);
  });

  it('leaves exactly once when the sign-in completes in the browser', async () => {
    const bridge = await open({});
    const push = vi.spyOn(history, 'replaceState');
    bridge.emit('auth-success', { user: profile });
    await settle();
    bridge.emit('auth-success', { user: profile });
    await settle();
    expect(push.mock.calls.filter((c) => c[2] === '/')).toHaveLength(1);
    expect(location.pathname).toBe('/');
  });

  it('a thrown start shows the formatted toast and the error in the session state', async () => {
    await open({
      start_google_login_via_api: () => {
        throw 'error sending request';
      },
    });
    button()!.click();
    await settle();
    expect(get(session.loginStatus)).toEqual({ Error: 'error sending request' });
    expect(get(toastStore)[0]).toMatchObject({ type: 'error', message: 'ネットワークエラーが発生しました。接続を確認してください。' });
  });

  it('says the sign-in is under way while the browser has it, then shows why it failed in the error style', async () => {
    const bridge = await open({
      start_google_login_via_api: { success: true, message: 'ブラウザで認証を完了してください。', auth_url: null },
      get_login_status: 'NotLoggedIn',
    });
    expect(notice()).toBeNull();
    button()!.click();
    await settle();
    expect(notice()).toEqual(['status', ['ログイン中...'], false]);
    expect(button()!.disabled).toBe(false);
    bridge.emit('auth-error', { error: '認証エラー', details: 'ユーザーによって認証がキャンセルされました' });
    await settle();
    expect(notice()).toEqual(['alert', ['認証エラー', 'ユーザーによって認証がキャンセルされました'], true]);
    expect(location.pathname).toBe('/login');
  });

  it.each<[string, Handlers, string]>([
    ['a refused start', { start_google_login_via_api: { success: false, message: '設定がありません', auth_url: null } }, '設定がありません'],
    ['a start failed on network trouble', { start_google_login_via_api: () => { throw 'error sending request'; } }, 'ネットワークエラーが発生しました。接続を確認してください。'],
  ])('shows %s on the card until the next press', async (_, handlers, text) => {
    const bridge = await open(handlers);
    button()!.click();
    await settle();
    expect(notice()).toEqual(['alert', [text], true]);
    bridge.set('start_google_login_via_api', () => new Promise(() => {}));
    button()!.click();
    await settle();
    expect(notice()).toBeNull();
    expect(button()!.textContent).toContain('ログイン中...');
  });
});
