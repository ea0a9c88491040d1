import { describe, expect, it } from 'vitest';
import { contrastRatio, luminance, textColorOn } from '../../src/lib/contrast';

describe('textColorOn', () => {
  it.each([
    ['#000000', '#ffffff'],
    ['#fff', '#000000'],
    ['#007aff', '#000000'],
    ['#ff3b30', '#000000'],
    ['#5856d6', '#ffffff'],
    ['#34c759', '#000000'],
    ['not a colour', '#ffffff'],
    [null, '#ffffff'],
  ])('%s → %s', (background, expected) => {
    expect(textColorOn(background)).toBe(expected);
  });

  it('always reaches 4.5:1, even on the colours where the choice flips', () => {
    for (let v = 0; v < 256; v += 5) {
      const hex = v.toString(16).padStart(2, '0');
      for (const bg of [`#${hex}${hex}${hex}`, `#${hex}0000`, `#00${hex}00`, `#0000${hex}`, `#ff${hex}00`]) {
        const text = luminance(textColorOn(bg))!;
        expect(contrastRatio(luminance(bg)!, text)).toBeGreaterThanOrEqual(4.5);
      }
    }
  });
});
