import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import RecordList from '../../../src/components/history/RecordList.svelte';
import type { HistoryRecord } from '../../../src/lib/commands';

// Frames run only when the test says so.
let frames: FrameRequestCallback[] = [];
const nextFrame = () => {
  const due = frames;
  frames = [];
  for (const callback of due) callback(performance.now());
  flushSync();
};
const rows = () => document.querySelectorAll('li.row').length;

function month(count: number): HistoryRecord[] {
  return Array.from({ length: count }, (_, i) => {
    const day = String(1 + (i % 28)).padStart(2, '0');
    const datetime = `2026-11-${day}T09:${String(i % 60).padStart(2, '0')}:00+09:00`;
    return { id: i + 1, action: 'in', date: `2026-11-${day}`, memo: '', category_name: '仕事', category_type: 'duration', datetime, created_at: datetime, updated_at: datetime };
  });
}

let list: Record<string, unknown> | null = null;
beforeEach(() => {
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal('cancelAnimationFrame', () => {});
});
afterEach(() => {
  if (list) unmount(list);
  list = null;
  document.body.innerHTML = '';
  vi.unstubAllGlobals();
});

describe('record list', () => {
  it('paints its first rows alone, then builds the rest a batch per frame until every row is there', () => {
    list = mount(RecordList, { target: document.body, props: { records: month(450), onedit() {}, ondelete() {} } });
    flushSync();
    const first = rows();
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThan(450);
    nextFrame(); // the frame that first shows the month gets no further rows
    expect(rows()).toBe(first);
    nextFrame();
    expect(rows()).toBeGreaterThan(first);
    for (let frame = 0; frame < 10 && rows() < 450; frame++) nextFrame();
    expect(rows()).toBe(450);
    expect(frames).toEqual([]);
  });

  it('marks an action kept on the device 未送信 and offers to discard it, never to edit or delete it', () => {
    const [sent] = month(1);
    const pending = { ...sent, id: -3, memo: '電車で' };
    const discarded: HistoryRecord[] = [];
    list = mount(RecordList, { target: document.body, props: { records: [sent, pending], onedit() {}, ondelete() {}, ondiscard: (r: HistoryRecord) => discarded.push(r) } });
    flushSync();
    const [ordinary, kept] = [...document.querySelectorAll('li.row')];
    const labels = (li: Element) => [...li.querySelectorAll('button')].map((b) => b.getAttribute('aria-label')?.split(' ')[0]);
    expect(ordinary.querySelector('.unsent')).toBeNull();
    expect(labels(ordinary)).toEqual(['編集', '削除']);
    expect(kept.querySelector('.unsent')?.textContent).toBe('未送信');
    expect(labels(kept)).toEqual(['破棄']);
    kept.querySelector('button')!.click();
    expect(discarded).toEqual([pending]);
  });
});
