import { flushSync, mount, tick, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import App from '../src/App.svelte';
import { stopAllMonitoring } from '../src/lib/guard';
import { toastStore } from '../src/lib/notices';
import { currentPath, navigate } from '../src/lib/router';
import { ROUTES } from '../src/lib/routes';
import { resetSession } from '../src/lib/session';
import { answer } from './support/categories';
import { installFakeBridge, profile } from './support/fakeBridge';

let app: Record<string, unknown> | null = null;
const settle = async () => {
  for (let round = 0; round < 5; round++) {
    for (let i = 0; i < 10; i++) await tick();
    await new Promise((r) => setTimeout(r, 0));
    flushSync();
  }
};
const navButtons = () =>
  [...document.querySelectorAll('header nav > button')].map((b) => [b.textContent?.trim(), b.classList.contains('primary')]);

async function open(path: string, signedIn = true) {
  history.replaceState(null, '', path);
  currentPath.set(path);
  const bridge = installFakeBridge({
    check_api_config_availability: { api_available: true },
    restore_session: { success: signedIn, requires_login: !signedIn, message: '', user_profile: signedIn ? profile : null },
    get_categories: answer({ categories: [] }),
    get_record_history: { success: true, records: [] },
    get_access_token: 'jwt',
    get_preferences: { warning: null },
  });
  app = mount(App, { target: document.body });
  await settle();
  return bridge;
}

beforeEach(() => {
  resetSession();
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

describe('the frame', () => {
  it.each([
    ['/category', [['カテゴリー', true], ['履歴', false]], '時間タイプ'],
    ['/history', [['カテゴリー', false], ['履歴', true]], '更新'],
  ])('shows %s under the header, which offers the screens of the route table', async (path, buttons, screenText) => {
    await open(path);
    expect(navButtons()).toEqual(buttons);
    // The screen's chunk is compiled on first import, which under a full parallel run can take over a second.
    await vi.waitFor(() => expect(document.querySelector('main')?.textContent).toContain(screenText), { timeout: 5000 });
  });

  it('shows the sign-in screen alone, and a path that is no screen as the error page', async () => {
    await open('/login', false);
    expect(document.querySelector('header')).toBeNull();
    await vi.waitFor(() => expect(document.body.textContent).toContain('日々を楽しむ人生のノルカ記録'));
    unmount(app!);
    await open('/nowhere');
    expect(document.querySelector('header')).not.toBeNull();
    expect(document.querySelector('main')?.textContent).toContain('404');
  });

  it('keeps the screen shown until the next one has its code and its session, so no change passes through an empty page', async () => {
    const bridge = await open('/category');
    await vi.waitFor(() => expect(document.querySelector('main')?.textContent).toContain('時間タイプ'));
    let restore: (value: unknown) => void = () => {};
    bridge.set('restore_session', () => new Promise((r) => (restore = r as (value: unknown) => void)));
    navigate('/history');
    await settle();
    expect(bridge.names()).toContain('restore_session');
    expect(document.querySelector('main')?.textContent).toContain('時間タイプ');
    expect(document.querySelector('main')?.textContent).not.toContain('更新');
    restore({ success: true, requires_login: false, message: '', user_profile: profile });
    await vi.waitFor(() => expect(document.querySelector('main')?.textContent).toContain('更新'));
    expect(document.querySelector('main')?.textContent).not.toContain('時間タイプ');
  });

  it("loads the other screens' code once the first screen is up", async () => {
    const loads = ROUTES.map((route) => vi.spyOn(route, 'screen'));
    await open('/category');
    await vi.waitFor(() => expect(document.querySelector('main')?.textContent).toContain('時間タイプ'));
    await vi.waitFor(() => expect(loads.map((load) => load.mock.calls.length > 0)).toEqual(ROUTES.map(() => true)));
  });
});
