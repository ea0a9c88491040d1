import { describe, expect, it } from 'vitest';
import { shortcutFor, takesText } from '../../../src/lib/clock/shortcuts';

const free = { dialogOpen: false, typing: false };

describe('shortcutFor', () => {
  it.each([
    [{ key: '1' }, free, { kind: 'category', index: 0 }],
    [{ key: '9' }, free, { kind: 'category', index: 8 }],
    [{ key: '?' }, free, { kind: 'help' }],
    [{ key: '0' }, free, null],
    [{ key: 'a' }, free, null],
    [{ key: '1' }, { dialogOpen: true, typing: false }, null],
    [{ key: '?' }, { dialogOpen: false, typing: true }, null],
    [{ key: '1', ctrlKey: true }, free, null],
    [{ key: '2', altKey: true }, free, null],
    [{ key: '3', isComposing: true }, free, null],
  ])('%j in %j', (event, context, expected) => {
    expect(shortcutFor(event, context)).toEqual(expected);
  });
});

describe('takesText', () => {
  it.each([
    ['<input type="text">', true],
    ['<input type="number">', true],
    ['<textarea></textarea>', true],
    ['<select></select>', true],
    ['<div contenteditable="true"></div>', true],
    ['<input type="checkbox">', false],
    ['<button>x</button>', false],
  ])('%s → %s', (html, expected) => {
    const host = document.createElement('div');
    host.innerHTML = html;
    document.body.append(host);
    expect(takesText(host.firstElementChild)).toBe(expected);
    host.remove();
  });
});
