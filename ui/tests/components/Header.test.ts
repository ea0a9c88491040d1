import { flushSync, mount, tick, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import Header from '../../src/components/Header.svelte';
import { networkStatus } from '../../src/lib/connectivity';
import { currentPath } from '../../src/lib/router';
import { startNetworkMonitor, startTokenMonitor } from '../../src/lib/guard';
import * as session from '../../src/lib/session';
import { clearQueue, refreshQueue } from '../../src/lib/offline/queue';
import { answer } from '../support/categories';
import { installFakeBridge, profile } from '../support/fakeBridge';
import { entry, queue } from '../support/offline';
import { defaults } from '../support/preferences';

let app: Record<string, unknown> | null = null;
const avatars = () => [...document.querySelectorAll('img')].map((img) => img.getAttribute('src'));
const openMenu = async () => {
  (document.querySelector('[aria-label="プロフィールメニューを開く"]') as HTMLButtonElement).click();
  await tick();
};

beforeEach(() => {
  // Signing in reads the preferences; the settings dialog reads them and the category list.
  installFakeBridge({ get_preferences: { preferences: defaults(), warning: null }, get_categories: answer({ categories: [] }) });
  session.resetSession();
  app = mount(Header, { target: document.body });
});
afterEach(() => {
  if (app) unmount(app);
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('header', () => {
  it.each([
    ['no picture', { ...profile, picture: null, name: '' }, '/assets/avatar.svg', 'ユーザー'],
    ['a picture', { ...profile, picture: 'https://example.com/a.png' }, 'https://example.com/a.png', 'Ada'],
  ])('with %s shows the right avatar and name in the bar and the menu', async (_, user, src, name) => {
    session.setLoggedIn(user);
    flushSync();
    await openMenu();
    expect(avatars()).toEqual([src, src]);
    expect(document.querySelector('strong')?.textContent).toBe(name);
  });

  it('falls back to the default avatar when the picture fails to load', async () => {
    session.setLoggedIn({ ...profile, picture: 'https://example.com/broken.png' });
    flushSync();
    document.querySelector('img')!.dispatchEvent(new Event('error'));
    await openMenu();
    expect(avatars()).toEqual(['/assets/avatar.svg', '/assets/avatar.svg']);
  });

  it('shows the menu only while signed in, and logs out to the sign-in screen', async () => {
    await openMenu();
    expect(document.body.textContent).not.toContain('ログアウト');
    await openMenu(); // closes it again
    const bridge = installFakeBridge({ logout: null, get_preferences: { preferences: defaults(), warning: null } });
    session.setLoggedIn(profile);
    flushSync();
    await openMenu();
    [...document.querySelectorAll('button')].find((b) => b.textContent?.includes('ログアウト'))!.click();
    await vi.waitFor(() => expect(location.pathname).toBe('/login'));
    expect(bridge.names().filter((name) => name !== 'get_preferences')).toEqual(['logout']);
    expect(document.body.textContent).not.toContain('ログアウト');
    currentPath.set('/');
  });

  it('stops the token and network monitors on logout, so nothing renews or counts failures while signed out', async () => {
    vi.useFakeTimers();
    try {
      const bridge = installFakeBridge({ logout: null });
      session.setLoggedIn(profile);
      startTokenMonitor();
      startNetworkMonitor();
      flushSync();
      await openMenu();
      [...document.querySelectorAll('button')].find((b) => b.textContent?.includes('ログアウト'))!.click();
      await vi.waitFor(() => expect(location.pathname).toBe('/login'));
      await vi.advanceTimersByTimeAsync(20 * 60_000);
      expect(bridge.names()).toEqual(['logout']);
    } finally {
      vi.useRealTimers();
      currentPath.set('/');
    }
  });

  it.each([
    ['signed out', false, null, 'signed-out', 'ログインしていません'],
    ['signed in, not checked yet', true, null, 'online', 'オンライン'],
    ['online', true, 'Online', 'online', 'オンライン'],
    ['partially online', true, 'PartiallyOnline', 'partial', '一部の接続先に接続できません'],
    ['offline', true, 'Offline', 'offline', 'オフライン'],
  ] as const)('shows the network monitor on the status dot: %s', (_, signedIn, connectivity, tone, text) => {
    if (signedIn) session.setLoggedIn(profile);
    networkStatus.set(connectivity ? { is_online: connectivity !== 'Offline', connectivity_status: connectivity, successful_connections: 0, total_tests: 3, errors: [], last_check: '' } : null);
    flushSync();
    const avatar = document.querySelector<HTMLButtonElement>('[aria-label="プロフィールメニューを開く"]')!;
    expect(avatar.querySelector('.status')?.classList.contains(tone)).toBe(true);
    expect(avatar.title).toBe(text);
    expect(document.getElementById(avatar.getAttribute('aria-describedby')!)?.textContent).toBe(text);
    networkStatus.set(null);
  });

  it('closes the open menu on Escape and gives the focus back to the avatar', async () => {
    session.setLoggedIn(profile);
    flushSync();
    await openMenu();
    expect(document.body.textContent).toContain('ログアウト');
    expect(document.querySelector('header')?.classList.contains('menu-open')).toBe(true);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    flushSync();
    expect(document.body.textContent).not.toContain('ログアウト');
    expect(document.querySelector('header')?.classList.contains('menu-open')).toBe(false);
    expect(document.activeElement?.getAttribute('aria-label')).toBe('プロフィールメニューを開く');
  });

  it('opens the settings dialog from the menu, above the bar, and gives the focus back to the avatar', async () => {
    session.setLoggedIn(profile);
    flushSync();
    await openMenu();
    [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === '設定')!.click();
    flushSync();
    expect(document.body.textContent).not.toContain('ログアウト');
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.querySelector('h2')?.textContent).toBe('設定');
    // Not inside the bar, whose backdrop filter would make it the box the dialog is placed in.
    expect(dialog.closest('header')).toBeNull();
    await vi.waitFor(() => expect(dialog.textContent).toContain('日付の区切り'));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    flushSync();
    await tick();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(document.activeElement?.getAttribute('aria-label')).toBe('プロフィールメニューを開く');
  });

  it('asks before logging out while actions kept on the device wait, and logs out only when told', async () => {
    const bridge = installFakeBridge({ logout: null, get_offline_queue: queue([entry(1), entry(2, { state: 'refused' })]) });
    session.setLoggedIn(profile);
    await refreshQueue();
    flushSync();
    expect(document.querySelector('button.unsent')?.textContent).toBe('未送信 2');
    const logOut = async () => {
      await openMenu();
      [...document.querySelectorAll('button')].find((b) => b.textContent?.includes('ログアウト'))!.click();
      await tick();
    };
    await logOut();
    const question = () => document.querySelector('[role="dialog"]');
    expect(question()?.textContent).toContain(
      '未送信の記録が2件あります。ログアウトしても端末に残り、次にこのアカウントでログインしたときに送信されます。',
    );
    [...question()!.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'キャンセル')!.click();
    await tick();
    expect(question()).toBeNull();
    expect(bridge.names()).not.toContain('logout');

    await logOut();
    history.replaceState(null, '', '/');
    [...question()!.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'ログアウト')!.click();
    await vi.waitFor(() => expect(location.pathname).toBe('/login'));
    expect(bridge.names().filter((n) => n === 'logout')).toHaveLength(1);
    flushSync();
    expect(document.querySelector('button.unsent')).toBeNull();
    clearQueue();
    currentPath.set('/');
  });
});
