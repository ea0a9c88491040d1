import { createRawSnippet, flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import Button from '../../src/components/Button.svelte';

const label = createRawSnippet(() => ({ render: () => '<span>保存</span>' }));
const announcement = () => document.querySelector('[aria-live="polite"]')?.textContent ?? null;

let button: Record<string, unknown> | null = null;
const props = $state({ loading: false, disabled: false, onclick: vi.fn(), children: label });

beforeEach(() => {
  vi.useFakeTimers();
  Object.assign(props, { loading: false, disabled: false, onclick: vi.fn() });
});
afterEach(() => {
  if (button) unmount(button);
  button = null;
  document.body.innerHTML = '';
  vi.useRealTimers();
});

function render() {
  button = mount(Button, { target: document.body, props });
  flushSync();
  return document.querySelector('button')!;
}

describe('button', () => {
  it.each([
    ['loading longer than the announcement', 1500],
    ['loading ended within the second', 100],
    ['loading ended at once', 0],
  ])('announces the start of loading for one second: %s', (_, loadingMs) => {
    render();
    expect(announcement()).toBeNull();
    props.loading = true;
    flushSync();
    expect(announcement()).toBe('読み込み中です');
    vi.advanceTimersByTime(loadingMs);
    props.loading = false;
    flushSync();
    vi.advanceTimersByTime(1000);
    flushSync();
    expect(announcement()).toBeNull();
  });

  it('while loading or disabled ignores clicks, and is busy and inert while loading', () => {
    const element = render();
    element.click();
    expect(props.onclick).toHaveBeenCalledTimes(1);
    props.loading = true;
    flushSync();
    expect(element.getAttribute('aria-busy')).toBe('true');
    expect(element.hasAttribute('inert')).toBe(true);
    element.click();
    props.loading = false;
    props.disabled = true;
    flushSync();
    element.click();
    expect(props.onclick).toHaveBeenCalledTimes(1);
  });
});
