import { flushSync, mount, tick, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import App from '../src/App.svelte';
import { stopAllMonitoring } from '../src/lib/guard';
import { toastStore } from '../src/lib/notices';
import { currentPath } from '../src/lib/router';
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
  installFakeBridge({
    check_api_config_availability: { api_available: true },
    restore_session: { success: signedIn, requires_login: !signedIn, message: '', user_profile: signedIn ? profile : null },
    get_categories: answer({ categories: [] }),
    get_record_history: { success: true, records: [] },
    get_access_token: 'jwt',
    get_preferences: { warning: null },
  });
  app = mount(App, { target: document.body });
  await settle();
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
});
