import { flushSync, mount, tick, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import OfflineBadge from '../../../src/components/offline/OfflineBadge.svelte';
import OfflineList from '../../../src/components/offline/OfflineList.svelte';
import { toastStore } from '../../../src/lib/notices';
import { clearQueue, refreshQueue, startOfflineQueue } from '../../../src/lib/offline/queue';
import { installFakeBridge, type Handlers } from '../../support/fakeBridge';
import { entry, queue } from '../../support/offline';

let app: Record<string, unknown> | null = null;
const settle = async () => {
  for (let i = 0; i < 10; i++) await tick();
  await new Promise((r) => setTimeout(r, 0));
  flushSync();
};
const button = (text: string, within: ParentNode = document) =>
  [...within.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
const badge = () => document.querySelector('button.unsent')?.textContent;
const rows = () => [...document.querySelectorAll('li.entry')];

const waiting = entry(1, { memo: '電車で' });
const refused = entry(2, {
  action: 'out',
  pressed_at: '2026-11-10T17:30:00+09:00',
  state: 'refused',
  message: 'カテゴリーが見つかりません',
});
const onItsWay = entry(3, { category_name: '読書', category_type: 'one_shot', action: 'log', value: 12, unit: 'ページ', state: 'needs_time' });

let opened = 0;
async function open(handlers: Handlers = {}, list = false) {
  const bridge = installFakeBridge({ get_offline_queue: queue([waiting, refused, onItsWay]), ...handlers });
  app = list
    ? mount(OfflineList, { target: document.body, props: { onclose() {} } })
    : mount(OfflineBadge, { target: document.body, props: { onopen: () => opened++ } });
  await refreshQueue();
  await settle();
  return bridge;
}

beforeEach(() => {
  vi.stubEnv('TZ', 'Asia/Tokyo');
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  if (app) unmount(app);
  app = null;
  document.body.innerHTML = '';
  clearQueue();
  toastStore.clear();
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

describe('the unsent badge and its list', () => {
  it('counts what is not on the service yet, opens the list, and is gone when nothing is', async () => {
    const bridge = await open();
    expect(badge()).toBe('未送信 3');
    button('未送信 3')!.click();
    expect(opened).toBe(1);
    bridge.set('get_offline_queue', queue([]));
    await refreshQueue();
    flushSync();
    expect(badge()).toBeUndefined();
  });

  it('follows the program: each "offline-queue-changed" reads the list again', async () => {
    const bridge = installFakeBridge({ get_offline_queue: queue([]), send_offline_queue: { started: false, unsent: 0 } });
    app = mount(OfflineBadge, { target: document.body, props: { onopen() {} } });
    await startOfflineQueue();
    await settle();
    expect(badge()).toBeUndefined();
    bridge.set('get_offline_queue', queue([waiting]));
    bridge.emit('offline-queue-changed', { reason: 'queued', sent: 0, refused: 0, unsent: 1 });
    await settle();
    expect(badge()).toBe('未送信 1');
  });

  it('lists each entry with its time, category, action, memo and state; only waiting and refused ones may change', async () => {
    await open({}, true);
    expect(document.querySelector('[role="dialog"] h2')?.textContent).toBe('未送信の記録');
    const text = (li: Element) => li.textContent!.replace(/\s+/g, ' ').trim();
    expect(rows().map(text)).toEqual([
      '11/10 08:00 仕事 開始 送信待ち 電車で 再送信 破棄',
      '11/10 17:30 仕事 終了 送信できませんでした カテゴリーが見つかりません 再送信 破棄',
      '11/10 08:00 読書 記録 12 ページ 時刻を設定中',
    ]);
  });

  it('sends now, sends one again, and throws one away only once the user confirms', async () => {
    const bridge = await open(
      {
        send_offline_queue: { started: true, unsent: 2 },
        resend_offline_record: { success: true, message: '未送信の記録を再送信します' },
        discard_offline_record: { success: true, message: '未送信の記録を破棄しました' },
      },
      true,
    );
    button('今すぐ送信')!.click();
    await settle();
    expect(bridge.calls.filter((c) => c.cmd === 'send_offline_queue').map((c) => c.args)).toEqual([{ now: true }]);

    button('再送信', rows()[1])!.click();
    await settle();
    expect(bridge.calls.find((c) => c.cmd === 'resend_offline_record')?.args).toEqual({ id: 2 });

    button('破棄', rows()[0])!.click();
    await settle();
    const question = [...document.querySelectorAll('[role="dialog"]')].at(-1)!;
    expect(question.textContent).toContain('この記録を破棄しますか？サービスには送信されません。');
    expect(question.textContent).toContain('11/10 08:00 仕事 開始');
    expect(bridge.names()).not.toContain('discard_offline_record');
    button('キャンセル', question)!.click();
    await settle();
    expect(bridge.names()).not.toContain('discard_offline_record');

    button('破棄', rows()[0])!.click();
    await settle();
    bridge.set('get_offline_queue', queue([refused, onItsWay]));
    button('破棄', [...document.querySelectorAll('[role="dialog"]')].at(-1)!)!.click();
    await settle();
    expect(bridge.calls.find((c) => c.cmd === 'discard_offline_record')?.args).toEqual({ id: 1 });
    expect(rows()).toHaveLength(2);
  });

  it('tells once that a damaged database was moved aside', async () => {
    await open({ get_offline_queue: queue([], { moved_aside: 'offline-queue.sqlite3.corrupt-20261110T000000Z' }) });
    expect(get(toastStore).map((t) => [t.message, t.type])).toEqual([
      ['端末のオフライン保存データを読めなかったため、別名で退避しました（offline-queue.sqlite3.corrupt-20261110T000000Z）', 'error'],
    ]);
  });
});
