import { flushSync, mount, tick, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import PreferencesDialog from '../../src/components/PreferencesDialog.svelte';
import { categories } from '../../src/lib/categories';
import type { Preferences } from '../../src/lib/commands';
import { toastStore } from '../../src/lib/notices';
import { currentPreferences } from '../../src/lib/preferences/store';
import { reading, study, work } from '../support/categories';
import { installFakeBridge, type Handlers } from '../support/fakeBridge';
import { defaults } from '../support/preferences';

let app: Record<string, unknown> | null = null;
let onclose = vi.fn();

const settle = async () => {
  for (let i = 0; i < 10; i++) await tick();
  await new Promise((r) => setTimeout(r, 0));
  flushSync();
};
const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]')!;
const labelled = <T extends HTMLElement>(label: string) => {
  const found = [...dialog().querySelectorAll('label')].find((l) => l.textContent?.trim() === label);
  return (found?.control ?? found?.querySelector('input')) as T;
};
const input = (label: string) => labelled<HTMLInputElement>(label);
const change = (label: string, value: string) => {
  const el = labelled<HTMLInputElement | HTMLSelectElement>(label);
  el.value = value;
  el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input'));
  flushSync();
};
const toggle = (label: string) => {
  input(label).click();
  flushSync();
};
const button = (name: string) => [...dialog().querySelectorAll('button')].find((b) => b.textContent?.trim() === name)!;
const alertText = () => dialog().querySelector('[role="alert"]')?.textContent?.trim() ?? null;
const toasts = () => get(toastStore).map((t) => [t.type, t.message]);

// The program's side: one stored record, read by get_preferences and replaced by set_preferences.
function program(stored: Preferences, warning: string | null = null, extra: Handlers = {}) {
  const bridge = installFakeBridge({
    get_preferences: () => ({ preferences: structuredClone(stored), warning }),
    set_preferences: ({ preferences }) => {
      stored = preferences as unknown as Preferences;
      warning = null;
      return stored;
    },
    ...extra,
  });
  return { bridge, stored: () => stored };
}

async function open() {
  onclose = vi.fn();
  app = mount(PreferencesDialog, { target: document.body, props: { onclose: () => onclose() } });
  await settle();
}
function close() {
  if (app) unmount(app);
  app = null;
  document.body.innerHTML = '';
}

beforeEach(() => {
  categories.set([work, study, reading]);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  close();
  toastStore.clear();
  vi.restoreAllMocks();
});

describe('preferences dialog', () => {
  it('shows the stored preferences in their groups, and why they are the defaults when the file was unreadable', async () => {
    const warning = '設定ファイルを読み込めないため、既定の設定を使用しています（JSON パース エラー: x）。保存すると設定ファイルを置き換えます。';
    program({ ...defaults(), daily_target_minutes: 450, week_start: 7, excluded_work_category_ids: [study.id] }, warning);
    await open();
    expect([...dialog().querySelectorAll('legend')].map((l) => l.textContent)).toEqual(['勤務', 'オフライン', 'デスクトップ', '離席']);
    expect(dialog().textContent).toContain(warning);
    expect(input('日付の区切り').value).toBe('00:00');
    expect(input('所定労働時間（1日）').value).toBe('7:30');
    expect(input('所定労働時間（1週間）').value).toBe('40:00');
    expect(labelled<HTMLSelectElement>('週の始まり').selectedOptions[0].textContent).toBe('日曜日');
    // Duration categories only, each checked while it counts as work time.
    expect(input('仕事').checked).toBe(true);
    expect(input('勉強').checked).toBe(false);
    expect(input('読書')).toBeUndefined();
    expect(input('リマインダーの時刻').value).toBe('20:00');
    expect(input('離席とみなす時間').value).toBe('10');
    expect(toasts()).toEqual([]);
  });

  it('saves the whole record, closes with a success toast, and reads the saved record when opened again', async () => {
    const { bridge, stored } = program(defaults());
    await open();
    change('日付の区切り', '05:00');
    change('所定労働時間（1日）', '7:45');
    toggle('勉強');
    toggle('閉じるとトレイに格納');
    toggle('オフライン時は自動で端末に保存');
    change('離席とみなす時間', '25');
    button('保存').click();
    await settle();
    const saved = {
      ...defaults(),
      day_boundary: '05:00',
      daily_target_minutes: 465,
      excluded_work_category_ids: [study.id],
      close_to_tray: true,
      offline_auto_queue: true,
      idle_minutes: 25,
    };
    expect(bridge.calls.find((c) => c.cmd === 'set_preferences')?.args).toEqual({ preferences: saved });
    expect(stored()).toEqual(saved);
    expect(onclose).toHaveBeenCalledOnce();
    expect(toasts()).toEqual([['success', '設定を保存しました']]);
    expect(get(currentPreferences)).toEqual(saved);

    close();
    await open();
    expect(bridge.names().filter((n) => n === 'get_preferences')).toHaveLength(2);
    expect(input('日付の区切り').value).toBe('05:00');
    expect(input('所定労働時間（1日）').value).toBe('7:45');
    expect(input('勉強').checked).toBe(false);
    expect(input('閉じるとトレイに格納').checked).toBe(true);
    expect(input('離席とみなす時間').value).toBe('25');
  });

  it('shows the program’s refusal in the dialog and stays open with what the user typed', async () => {
    const refusal = '離席とみなす時間は1分から240分の範囲で入力してください';
    const { stored } = program(defaults(), null, {
      set_preferences: () => {
        throw refusal;
      },
    });
    await open();
    change('離席とみなす時間', '0');
    button('保存').click();
    await settle();
    expect(alertText()).toBe(refusal);
    expect(onclose).not.toHaveBeenCalled();
    expect(input('離席とみなす時間').value).toBe('0');
    expect(stored()).toEqual(defaults());
    expect(toasts()).toEqual([]);
  });

  it('says which field cannot be sent before calling the program', async () => {
    const { bridge } = program(defaults());
    await open();
    change('所定労働時間（1週間）', '40時間');
    button('保存').click();
    await settle();
    expect(alertText()).toBe('1週間の所定労働時間は 40:00 のように時間:分で入力してください');
    expect(bridge.names()).not.toContain('set_preferences');
  });

  it('shows a read that failed, with nothing to save', async () => {
    program(defaults(), null, {
      get_preferences: () => {
        throw 'コマンドブリッジが利用できません';
      },
    });
    await open();
    expect(alertText()).toBe('コマンドブリッジが利用できません');
    expect(button('保存').disabled).toBe(true);
  });
});
