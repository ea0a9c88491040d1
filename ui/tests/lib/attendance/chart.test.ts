import { describe, expect, it } from 'vitest';
import { chartDays, chartScale } from '../../../src/lib/attendance/chart';
import type { CategorySummary } from '../../../src/lib/history/report';

const summary = (id: number, type: string, days: [string, number][]): CategorySummary => ({
  id,
  name: id === 1 ? '仕事' : '勉強',
  type,
  color: id === 1 ? '#007aff' : '#34c759',
  unit: null,
  total: 0,
  activeDays: 0,
  days: days.map(([date, minutes]) => ({ date, minutes, sessions: 1, incomplete: false })),
});

describe('chartDays', () => {
  it('gives every day of the month, stacked in report order, leaving out empty days and one-shot categories', () => {
    const days = chartDays(2026, 2, [
      summary(2, 'duration', [['2026-02-03', 30], ['2026-02-04', 0]]),
      summary(1, 'duration', [['2026-02-03', 480]]),
      summary(3, 'one_shot', []),
    ]);
    expect(days).toHaveLength(28);
    expect(days[2]).toEqual({
      date: '2026-02-03',
      day: 3,
      label: '2月3日（火）',
      total: 510,
      segments: [
        { id: 2, name: '勉強', color: '#34c759', minutes: 30 },
        { id: 1, name: '仕事', color: '#007aff', minutes: 480 },
      ],
    });
    expect(days[3].segments).toEqual([]);
    expect(chartDays(2024, 2, [])).toHaveLength(29);
  });
});

describe('chartScale', () => {
  it.each([
    [0, 480, 720, [0, 240, 480, 720]],
    [480, 480, 720, [0, 240, 480, 720]],
    [600, 480, 720, [0, 240, 480, 720]],
    [840, 480, 960, [0, 240, 480, 720, 960]],
    [30, 0, 120, [0, 60, 120]],
    [1500, 480, 2160, [0, 720, 1440, 2160]],
  ])('longest %i, target %i: up to %i', (longest, target, top, ticks) => {
    expect(chartScale(longest, target)).toEqual({ top, ticks });
  });
});
