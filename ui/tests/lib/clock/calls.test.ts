import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hasAccessToken, loadActivity, loadClockRecords, lookbackRecords, monthRecords, recordAction } from '../../../src/lib/clock/calls';
import { DEFAULT_PREFERENCES } from '../../../src/lib/preferences';
import type { HistoryRecord } from '../../../src/lib/commands';
import { toastStore } from '../../../src/lib/notices';
import * as session from '../../../src/lib/session';
import { category } from '../../support/categories';
import { installFakeBridge, profile, type Answer, type Handlers } from '../../support/fakeBridge';

const NETWORK = 'ネットワークエラーが発生しました。接続を確認してください。';
// Local dates, so the cases mean the same in every time zone.
const NOW = new Date(2026, 11, 3, 9, 30);
const record = (id: number, date: string, time: string, action: string): HistoryRecord => ({
  id,
  action,
  date,
  memo: '',
  category_id: 1,
  category_type: 'duration',
  category_name: '仕事',
  datetime: `${date}T${time}:00+09:00`,
  created_at: '',
  updated_at: '',
});
const fail = (text: string) => () => {
  throw text;
};
const toasts = () => get(toastStore).map(({ message, type }) => [message, type]);

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  toastStore.clear();
  session.resetSession();
  vi.restoreAllMocks();
});

describe('the stored token', () => {
  it.each<[string, Answer<'get_access_token'>, boolean, string[][]]>([
    ['a token', 'jwt', true, []],
    ['none', null, false, []],
    ['an empty one', '', false, []],
    ['a failed call', fail('store unreadable'), false, [['ログイン状態の確認に失敗しました', 'error']]],
    ['network trouble', fail('connect refused'), false, [[NETWORK, 'error']]],
  ])('%s', async (_, answer, expected, raised) => {
    installFakeBridge({ get_access_token: answer });
    await expect(hasAccessToken()).resolves.toBe(expected);
    expect(toasts()).toEqual(raised);
  });
});

describe("the clock's records", () => {
  it('reads this month, and the previous one on the 1st, for a session begun yesterday', async () => {
    const bridge = installFakeBridge({
      get_record_history: ({ month }) => ({ success: true, records: [record(month, `2026-${month}-01`, '09:00', 'in')] }),
    });
    expect((await loadClockRecords(monthRecords(), NOW, DEFAULT_PREFERENCES))?.map((r) => r.id)).toEqual([12]);
    expect((await loadClockRecords(monthRecords(), new Date(2026, 11, 1, 9), DEFAULT_PREFERENCES))?.map((r) => r.id)).toEqual([11, 12]);
    expect(bridge.calls.map((c) => c.args)).toEqual([
      { year: 2026, month: 12 },
      { year: 2026, month: 11 },
      { year: 2026, month: 12 },
    ]);
  });

  it.each<[string, Answer<'get_record_history'>, string[][]]>([
    ['an unsuccessful answer', { success: false, error: '権限がありません' }, []],
    ['network trouble in the answer', { success: false, error: 'error sending request' }, [[NETWORK, 'error']]],
    ['success without records', { success: true }, []],
    ['a failed call', fail('store unreadable'), [['ステータスの取得に失敗しました', 'error']]],
  ])('keeps the states on %s', async (_, answer, raised) => {
    installFakeBridge({ get_record_history: answer });
    expect(await loadClockRecords(monthRecords(), NOW, DEFAULT_PREFERENCES)).toBeNull();
    expect(toasts()).toEqual(raised);
  });
});

describe("the month's activity", () => {
  it('counts the records per day', async () => {
    installFakeBridge({ get_record_history: { success: true, records: [record(1, '2026-12-01', '09:00', 'in'), record(2, '2026-12-01', '18:00', 'out')] } });
    expect(await loadActivity(monthRecords(), NOW)).toEqual({ activity: new Map([['2026-12-01', 2]]), error: null });
  });

  it.each<[string, Answer<'get_record_history'>, string]>([
    ['an unsuccessful answer', { success: false, error: '権限がありません' }, 'アクティビティの取得に失敗しました'],
    ['network trouble in the answer', { success: false, error: 'error sending request' }, NETWORK],
    ['a failed call', fail('store unreadable'), 'アクティビティの取得に失敗しました'],
    ['a failed call on network trouble', fail('connect refused'), NETWORK],
  ])('shows and toasts %s', async (_, answer, text) => {
    installFakeBridge({ get_record_history: answer });
    expect(await loadActivity(monthRecords(), NOW)).toEqual({ activity: null, error: text });
    expect(toasts()).toEqual([[text, 'error']]);
  });
});

describe('recording an action', () => {
  const work = category(1, '仕事', 'duration');
  const reading = category(3, '読書', 'one_shot', { unit: 'ページ' });
  const config = { api_base_url: 'https://record.example' };

  it.each([
    ['a timed action without memo', work, 'in', '', '12', { action: 'in', memo: null, value: null, categoryId: 1 }],
    ['a log with memo and value', reading, 'log', '朝', ' 2.5 ', { action: 'log', memo: '朝', value: 2.5, categoryId: 3 }],
  ])('sends %s with the session token, base URL and user id', async (_, cat, action, memo, value, sent) => {
    session.setLoggedIn(profile);
    const bridge = installFakeBridge({ get_access_token: 'jwt', get_config_details: config, record: { success: true, message: 'ok' } });
    await expect(recordAction(cat, action, memo, value)).resolves.toBeNull();
    expect(bridge.calls).toEqual([
      { cmd: 'get_access_token', args: {} },
      { cmd: 'get_config_details', args: {} },
      { cmd: 'record', args: { ...sent, accessToken: 'jwt', apiBaseUrl: 'https://record.example', slackUserId: 'u-1' } },
    ]);
  });

  // Only a failed call on network trouble is the service out of reach (the dialog then offers to keep the
  // action on the device): never a status answer, never an answer with success false.
  it.each<[string, Handlers, string, string[][], boolean]>([
    ['no token', { get_access_token: null }, 'ログインが必要です。設定画面からGoogleアカウントでログインしてください。', [], false],
    ['no base URL', { get_config_details: { api_base_url: null } }, 'API設定が見つかりません。設定を確認してください。', [], false],
    ['a refusal with a message', { record: { success: false, message: '無効なアクションです' } }, '無効なアクションです', [], false],
    ['a refusal without one', { record: { success: false, message: '' } }, '記録に失敗しました', [], false],
    ['network trouble', { record: fail('error sending request') }, NETWORK, [[NETWORK, 'error']], true],
    ['a refused connection', { record: fail('リクエストエラー: Couldn\'t connect to server') }, NETWORK, [[NETWORK, 'error']], true],
    ['a status answer', { record: fail('サーバーエラー: 503') }, '記録に失敗しました。しばらくしてから再度お試しください。', [['記録に失敗しました', 'error']], false],
    ['a failed call', { record: fail('store unreadable') }, '記録に失敗しました。しばらくしてから再度お試しください。', [['記録に失敗しました', 'error']], false],
  ])('answers the dialog on %s', async (_, answers, text, raised, network) => {
    installFakeBridge({ get_access_token: 'jwt', get_config_details: config, record: { success: true, message: 'ok' }, ...answers });
    await expect(recordAction(work, 'in', '', '')).resolves.toEqual({ text, network });
    expect(toasts()).toEqual(raised);
  });
});

describe('one read of the month', () => {
  it("serves the clock's records, the activity and the look-back; the previous month is read for the look-back only", async () => {
    const bridge = installFakeBridge({
      get_record_history: ({ month }) => ({ success: true, records: month === 12 ? [record(1, '2026-12-03', '09:00', 'in')] : [record(2, '2026-11-30', '09:00', 'in')] }),
    });
    const months = monthRecords();
    const [clock, activity, lookback] = await Promise.all([
      loadClockRecords(months, NOW, DEFAULT_PREFERENCES),
      loadActivity(months, NOW),
      lookbackRecords(months, NOW),
    ]);
    expect(clock?.map((r) => r.id)).toEqual([1]);
    expect(activity.activity).toEqual(new Map([['2026-12-03', 1]]));
    expect(lookback?.map((r) => r.id)).toEqual([2, 1]);
    expect(bridge.calls.map((c) => c.args)).toEqual([{ year: 2026, month: 12 }, { year: 2026, month: 11 }]);
    await loadActivity(months, NOW, undefined, { again: true });
    expect(bridge.calls).toHaveLength(3);
  });
});

describe('the days looked back over', () => {
  it('reads the months the window touches, oldest first, and gives up quietly on one it cannot read', async () => {
    const bridge = installFakeBridge({
      get_record_history: ({ month }) => ({ success: true, records: [record(month, `2026-${month}-01`, '09:00', 'in')] }),
    });
    expect((await lookbackRecords(monthRecords(), NOW))?.map((r) => r.id)).toEqual([11, 12]);
    expect(bridge.calls.map((c) => c.args)).toEqual([{ year: 2026, month: 11 }, { year: 2026, month: 12 }]);
    bridge.set('get_record_history', ({ month }) => (month === 12 ? { success: false } : { success: true, records: [] }));
    await expect(lookbackRecords(monthRecords(), NOW)).resolves.toBeNull();
    bridge.set('get_record_history', fail('store unreadable'));
    await expect(lookbackRecords(monthRecords(), NOW)).resolves.toBeNull();
    expect(console.error).toHaveBeenCalledWith('記録忘れの確認に失敗:', 'store unreadable');
    expect(toasts()).toEqual([]);
  });
});
