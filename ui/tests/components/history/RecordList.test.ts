import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import RecordList from '../../../src/components/history/RecordList.svelte';
import type { HistoryRecord } from '../../../src/lib/commands';

// jsdom lays nothing out: rows keep their estimated height (56 px, no memo), the window is 768 px tall, and
// where the list lies in the window is what the test says.
let frames: FrameRequestCallback[] = [];
const nextFrame = () => {
  const due = frames;
  frames = [];
  for (const callback of due) callback(performance.now());
  flushSync();
};
let listTop = 0;
const rows = (root: ParentNode = document) => [...root.querySelectorAll<HTMLElement>('li.row')];
const day = (date: string) => document.querySelector<HTMLElement>(`section[data-date="${date}"]`)!;

/** `count` records over 28 days of November, 2026-11-28 first on the screen. */
function month(count: number): HistoryRecord[] {
  return Array.from({ length: count }, (_, i) => {
    const d = String(1 + (i % 28)).padStart(2, '0');
    const datetime = `2026-11-${d}T09:${String(i % 60).padStart(2, '0')}:00+09:00`;
    return { id: i + 1, action: 'in', date: `2026-11-${d}`, memo: '', category_name: '仕事', category_type: 'duration', datetime, created_at: datetime, updated_at: datetime };
  });
}

let list: ReturnType<typeof open> | null = null;
function open(records: HistoryRecord[]) {
  const shown = mount(RecordList, { target: document.body, props: { records, onedit() {}, ondelete() {} } });
  flushSync();
  return shown;
}

beforeEach(() => {
  frames = [];
  listTop = 0;
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal('cancelAnimationFrame', () => {});
  const zero = new DOMRect(0, 0, 0, 0);
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    return this.classList.contains('groups') ? new DOMRect(0, listTop, 1000, 0) : zero;
  });
  Element.prototype.scrollIntoView = vi.fn();
});
afterEach(() => {
  if (list) unmount(list);
  list = null;
  document.body.innerHTML = '';
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('a long month', () => {
  it('builds the rows near the window, keeps every day under its heading, and stands in for the rest with their height', () => {
    const records = month(450);
    list = open(records);
    const built = rows().length;
    expect(built).toBeGreaterThan(13); // the window's 768 px
    expect(built).toBeLessThan(60);
    expect(document.querySelectorAll('section.group h3')).toHaveLength(28);
    for (const section of document.querySelectorAll('section.group')) {
      const total = records.filter((r) => r.date === section.getAttribute('data-date')).length;
      const gaps = [...section.querySelectorAll<HTMLElement>('li.gap')].reduce((sum, li) => sum + parseFloat(li.style.height), 0);
      expect(rows(section).length * 56 + gaps).toBe(total * 56);
    }
    const first = rows(day('2026-11-28'));
    expect(first.map((li) => [li.getAttribute('aria-posinset'), li.getAttribute('aria-setsize')]).slice(0, 2)).toEqual([['1', '16'], ['2', '16']]);
  });

  it('follows the scroll, and keeps the row that holds the focus', () => {
    list = open(month(450));
    const focused = rows(day('2026-11-28'))[0].querySelector('button')!;
    focused.focus();
    // Scrolled 15,000 px down: about the 16th day from the top (each day is 32 + 16 × 56 + 24 px).
    listTop = -15_000;
    dispatchEvent(new Event('scroll'));
    nextFrame();
    expect(rows(day('2026-11-13')).length).toBeGreaterThan(0);
    expect(rows(day('2026-11-28'))).toHaveLength(1);
    expect(document.activeElement).toBe(focused);
    expect(rows(day('2026-11-01'))).toHaveLength(0);
  });

  it("jumps to a far day: its section is brought into view and the focus is on its first row's button", () => {
    list = open(month(450));
    expect(rows(day('2026-11-01'))).toHaveLength(0);
    expect(list.showDay('2026-11-01')).toBe(true);
    expect(Element.prototype.scrollIntoView).toHaveBeenCalledTimes(1);
    expect(vi.mocked(Element.prototype.scrollIntoView).mock.contexts[0]).toBe(day('2026-11-01'));
    const first = rows(day('2026-11-01'))[0];
    expect(first.getAttribute('aria-posinset')).toBe('1');
    expect(document.activeElement).toBe(first.querySelector('button'));
    expect(list.showDay('2026-10-31')).toBe(false);
  });

  it('works out what a row shows only for the rows it builds', () => {
    const parse = vi.spyOn(Date, 'parse');
    list = open(month(5000));
    expect(rows().length).toBeGreaterThan(0);
    expect(parse.mock.calls.length).toBeLessThanOrEqual(rows().length);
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
