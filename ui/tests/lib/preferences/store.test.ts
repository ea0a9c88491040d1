import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PreferencesResponse } from '../../../src/lib/commands';
import { installFakeBridge } from '../../support/fakeBridge';
import { defaults } from '../../support/preferences';

// The store keeps its first read for the page's life: each test starts from a fresh module.
async function fresh() {
  vi.resetModules();
  const store = await import('../../../src/lib/preferences/store');
  const notices = await import('../../../src/lib/notices');
  return { ...store, toasts: () => get(notices.toastStore).map((t) => [t.type, t.message]) };
}

const WARNING = '設定ファイルを読み込めないため、既定の設定を使用しています（JSON パース エラー: x）。保存すると設定ファイルを置き換えます。';

beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
afterEach(() => vi.restoreAllMocks());

describe('preferences store', () => {
  it('reads once however often it is asked, and shows an unreadable file’s warning once', async () => {
    const { ensurePreferences, currentPreferences, toasts } = await fresh();
    const bridge = installFakeBridge({ get_preferences: { preferences: defaults(), warning: WARNING } });
    expect(get(currentPreferences)).toBeNull();
    const [a, b] = await Promise.all([ensurePreferences(), ensurePreferences()]);
    await ensurePreferences();
    expect(a).toEqual(defaults());
    expect(b).toBe(a);
    expect(get(currentPreferences)).toEqual(defaults());
    expect(bridge.names()).toEqual(['get_preferences']);
    expect(toasts()).toEqual([['warning', WARNING]]);
  });

  it('reports a failed read and tries again the next time', async () => {
    const { ensurePreferences, currentPreferences, toasts } = await fresh();
    const bridge = installFakeBridge({
      get_preferences: () => {
        throw 'コマンドブリッジが利用できません';
      },
    });
    expect(await ensurePreferences()).toBeNull();
    expect(toasts()).toEqual([['error', 'コマンドブリッジが利用できません']]);
    bridge.set('get_preferences', { preferences: defaults(), warning: null });
    expect(await ensurePreferences()).toEqual(defaults());
    expect(get(currentPreferences)).toEqual(defaults());
    expect(bridge.names()).toEqual(['get_preferences', 'get_preferences']);
  });

  it('keeps what the dialog saved over a first read that answers later', async () => {
    const { ensurePreferences, usePreferences, currentPreferences, toasts } = await fresh();
    let answer: ((r: PreferencesResponse) => void) | null = null;
    installFakeBridge({ get_preferences: () => new Promise<PreferencesResponse>((r) => (answer = r)) });
    const reading = ensurePreferences();
    await vi.waitFor(() => expect(answer).not.toBeNull());
    const saved = { ...defaults(), day_boundary: '05:00' };
    usePreferences(saved);
    answer!({ preferences: defaults(), warning: WARNING });
    expect(await reading).toEqual(saved);
    expect(get(currentPreferences)).toEqual(saved);
    expect(await ensurePreferences()).toEqual(saved);
    expect(toasts()).toEqual([]);
  });
});

describe('the preferences the screens follow', () => {
  it('are the defaults until the program has answered, then the program’s, and again its after a save', async () => {
    vi.resetModules();
    const screens = await import('../../../src/lib/preferences');
    const store = await import('../../../src/lib/preferences/store');
    expect(get(screens.preferences)).toEqual(defaults());
    installFakeBridge({ get_preferences: { preferences: { ...defaults(), day_boundary: '05:00' }, warning: null } });
    expect((await screens.loadPreferences()).day_boundary).toBe('05:00');
    expect(get(screens.preferences).day_boundary).toBe('05:00');
    store.usePreferences({ ...defaults(), daily_target_minutes: 420 });
    expect(get(screens.preferences)).toEqual({ ...defaults(), daily_target_minutes: 420 });
  });
});
