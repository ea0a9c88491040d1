import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import MonthChart from '../../../src/components/history/MonthChart.svelte';
import type { CategorySummary } from '../../../src/lib/history/report';

const summary = (id: number, name: string, color: string, days: [string, number][]): CategorySummary => ({
  id,
  name,
  type: 'duration',
  color,
  unit: null,
  total: 0,
  activeDays: 0,
  days: days.map(([date, minutes]) => ({ date, minutes, sessions: 1, incomplete: false })),
});
const summaries = [summary(1, '仕事', '#007aff', [['2026-12-05', 480], ['2026-12-06', 300]]), summary(2, '勉強', '#34c759', [['2026-12-05', 45]])];

let chart: Record<string, unknown> | null = null;
afterEach(() => {
  if (chart) unmount(chart);
  chart = null;
  document.body.innerHTML = '';
});

const bars = () => [...document.querySelectorAll<HTMLButtonElement>('button.bar')];
const tip = () => [...document.querySelectorAll('.tip p')].map((p) => p.textContent?.trim()).join(' | ') || null;

describe('month chart', () => {
  it("draws one button a day, stacked in the categories' colours, with the target line", () => {
    chart = mount(MonthChart, { target: document.body, props: { year: 2026, month: 12, summaries, target: 480 } });
    flushSync();
    expect(bars()).toHaveLength(31);
    expect(bars()[4].getAttribute('aria-label')).toBe('12月5日（土） 合計 8時間45分、仕事 8時間、勉強 45分');
    expect(bars()[0].getAttribute('aria-label')).toBe('12月1日（火） 記録なし');
    expect([...document.querySelectorAll('svg rect[fill]')].map((r) => r.getAttribute('fill'))).toEqual(['#007aff', '#34c759', '#007aff']);
    expect(document.querySelectorAll('svg line.target')).toHaveLength(1);
    // The text alternative: the days with time, per category.
    const cells = [...document.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((c) => c.textContent));
    expect(cells).toEqual([
      ['12月5日（土）', '8時間', '45分', '8時間45分'],
      ['12月6日（日）', '5時間', '', '5時間'],
    ]);
  });

  it("shows a day's minutes on hover and focus, moves with the arrow keys and picks the day on a click", () => {
    const onpick = vi.fn();
    chart = mount(MonthChart, { target: document.body, props: { year: 2026, month: 12, summaries, target: 480, onpick } });
    flushSync();
    expect(bars().map((b) => b.tabIndex).filter((t) => t === 0)).toHaveLength(1);
    bars()[4].dispatchEvent(new MouseEvent('mouseenter'));
    flushSync();
    expect(tip()).toBe('12月5日（土） | 仕事 8時間 | 勉強 45分 | 合計 8時間45分');
    bars()[5].focus();
    flushSync();
    expect(tip()).toBe('12月6日（日） | 仕事 5時間');
    bars()[5].dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }));
    flushSync();
    expect(document.activeElement).toBe(bars()[4]);
    expect(bars()[4].tabIndex).toBe(0);
    bars()[4].dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true }));
    flushSync();
    expect(document.activeElement).toBe(bars()[30]);
    bars()[4].click();
    expect(onpick).toHaveBeenCalledWith('2026-12-05');
  });
});
