import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { messageStore, showErrorToast, showToast, toastStore } from '../../src/lib/notices';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  toastStore.clear();
  messageStore.hide();
  vi.useRealTimers();
});

describe('toasts', () => {
  it('default to info for 3000 ms with a 7-character base-36 id, and remove themselves when due', () => {
    showToast('a');
    showErrorToast('b');
    showToast('c', 'warning', 0);
    const [a, b, c] = get(toastStore);
    expect(a).toMatchObject({ message: 'a', type: 'info', duration: 3000 });
    expect(a.id).toMatch(/^[0-9a-z]{7}$/);
    expect(b).toMatchObject({ type: 'error', duration: 5000 });

    vi.advanceTimersByTime(2999);
    expect(get(toastStore)).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(get(toastStore).map((t) => t.message)).toEqual(['b', 'c']);
    vi.advanceTimersByTime(2000);
    expect(get(toastStore)).toEqual([c]); // duration 0 stays until dismissed
    toastStore.remove(c.id);
    expect(get(toastStore)).toEqual([]);
  });
});

describe('message banner', () => {
  it('shows one message; a newer one replaces it and keeps its own five seconds', () => {
    messageStore.show('first', 'success');
    vi.advanceTimersByTime(3000);
    messageStore.show('second', 'error');
    vi.advanceTimersByTime(2000); // the first one's timer fires here and must not hide the second
    expect(get(messageStore)).toMatchObject({ text: 'second', type: 'error' });
    vi.advanceTimersByTime(2999);
    expect(get(messageStore)).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(get(messageStore)).toBeNull();
  });
});
