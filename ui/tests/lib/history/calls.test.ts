import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { addRecord, deleteRecord, latestOnly, loadMonth, updateRecord } from '../../../src/lib/history/calls';
import { toastStore } from '../../../src/lib/notices';
import { installFakeBridge } from '../../support/fakeBridge';

const NETWORK = 'ネットワークエラーが発生しました。接続を確認してください。';
const record = { id: 1, action: 'in', date: '2025-12-05', memo: '', datetime: '2025-12-05T09:00:00+09:00', created_at: '', updated_at: '' };
const fail = (text: string) => () => {
  throw text;
};

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  toastStore.clear();
  vi.restoreAllMocks();
});

const toasts = () => get(toastStore).map(({ message, type, duration }) => ({ message, type, duration }));

describe('loading a month', () => {
  it('asks for the year and month and keeps the records', async () => {
    const bridge = installFakeBridge({ get_record_history: { success: true, records: [record] } });
    await expect(loadMonth(2025, 3)).resolves.toEqual({ records: [record], error: null });
    expect(bridge.calls).toEqual([{ cmd: 'get_record_history', args: { year: 2025, month: 3 } }]);
    expect(toasts()).toEqual([]);
  });

  it.each([
    ['the service error', { success: false, error: '権限がありません' }, '権限がありません'],
    ['network trouble in the result', { success: false, error: 'error sending request for url' }, NETWORK],
    ['no error text', { success: false }, '履歴の取得に失敗しました'],
    ['success without records', { success: true }, '履歴の取得に失敗しました'],
    ['a failed call', fail('アクセストークンが見つかりません。ログインしてください。'), '履歴の取得に失敗しました'],
    ['a failed call on network trouble', fail('connection refused'), NETWORK],
  ])('%s: empty records, the error shown and toasted', async (_name, answer, text) => {
    installFakeBridge({ get_record_history: answer });
    await expect(loadMonth(2025, 12)).resolves.toEqual({ records: [], error: text });
    expect(toasts()).toEqual([{ message: text, type: 'error', duration: 5000 }]);
  });
});

const addArgs = { action: 'log', categoryId: 2, memo: null, slackUserId: null, value: 3 };
const updateArgs = { id: 7, action: 'out', datetime: '2025-12-05T18:00:00+09:00', memo: '', categoryId: null, value: null };
const operations = {
  add: { cmd: 'record', run: () => addRecord(addArgs), args: addArgs, done: '記録を追加しました', unsuccessful: '追加に失敗しました', failed: '記録の追加に失敗しました' },
  update: { cmd: 'update_record', run: () => updateRecord(updateArgs), args: updateArgs, done: '記録を更新しました', unsuccessful: '更新に失敗しました', failed: '記録の更新に失敗しました' },
  delete: { cmd: 'delete_record', run: () => deleteRecord(7), args: { id: 7 }, done: '記録を削除しました', unsuccessful: '削除に失敗しました', failed: '記録の削除に失敗しました' },
};

describe.each(Object.entries(operations))('%s', (_name, op) => {
  it('sends its arguments and succeeds quietly or with a success toast', async () => {
    const bridge = installFakeBridge({ [op.cmd]: { success: true, message: 'ok' } });
    await expect(op.run()).resolves.toBeNull();
    expect(bridge.calls).toEqual([{ cmd: op.cmd, args: op.args }]);
    expect(toasts()).toEqual(op.done ? [{ message: op.done, type: 'success', duration: 3000 }] : []);
  });

  it.each([
    ['the service message', { success: false, message: '記録が見つかりません' }, '記録が見つかりません'],
    ['network trouble in the result', { success: false, message: 'connect timeout', error: 'connect timeout' }, NETWORK],
    ['an empty message', { success: false, message: '' }, op.unsuccessful],
    ['a failed call', fail('レスポンスの解析に失敗しました: x'), op.failed],
    ['a failed call on network trouble', fail('dns error'), NETWORK],
  ])('%s: the text for the dialog, also toasted', async (_case, answer, text) => {
    installFakeBridge({ [op.cmd]: answer });
    await expect(op.run()).resolves.toBe(text);
    expect(toasts()).toEqual([{ message: text, type: 'error', duration: 5000 }]);
  });
});

describe('latestOnly', () => {
  it('marks every answer but the one to the latest call as stale, whatever order they arrive in', async () => {
    const pending: ((value: string) => void)[] = [];
    const call = latestOnly((_month: number) => new Promise<string>((resolve) => pending.push(resolve)));
    const first = call(1);
    const second = call(2);
    pending[1]('second');
    pending[0]('first');
    await expect(second).resolves.toEqual({ current: true, value: 'second' });
    await expect(first).resolves.toEqual({ current: false, value: 'first' });
  });
});
