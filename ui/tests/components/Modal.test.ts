import { createRawSnippet, flushSync, mount, tick, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import Modal from '../../src/components/Modal.svelte';

const content = createRawSnippet(() => ({ render: () => '<p><button type="button">中のボタン</button></p>' }));
const opened: Record<string, unknown>[] = [];

function open(title: string) {
  const onclose = vi.fn();
  const dialog = mount(Modal, { target: document.body, props: { title, onclose, children: content } });
  opened.push(dialog);
  flushSync();
  return { onclose, dialog, panel: [...document.querySelectorAll<HTMLElement>('[role="dialog"]')].find((d) => d.textContent?.includes(title))! };
}
const layer = () => document.getElementById('dialog-layer')!;
const escape = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));

afterEach(() => {
  for (const dialog of opened.splice(0)) unmount(dialog);
  document.body.innerHTML = '';
});

describe('a dialog', () => {
  it('opens in the one layer and closes on a click beside it, on Escape and on Enter there, not on a click inside', () => {
    const { onclose, panel } = open('記録');
    expect(panel.parentElement).toBe(layer());
    expect(layer().classList.contains('open')).toBe(true);
    panel.querySelector('button')!.click();
    panel.click();
    expect(onclose).not.toHaveBeenCalled();
    layer().click();
    expect(onclose).toHaveBeenCalledTimes(1);
    escape();
    expect(onclose).toHaveBeenCalledTimes(2);
    layer().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(onclose).toHaveBeenCalledTimes(3);
  });

  it('over another: only the one on top answers, and the layer stops taking clicks once both are gone', () => {
    const below = open('下');
    const above = open('上');
    escape();
    layer().click();
    expect(above.onclose).toHaveBeenCalledTimes(2);
    expect(below.onclose).not.toHaveBeenCalled();
    unmount(opened.pop()!);
    escape();
    expect(below.onclose).toHaveBeenCalledTimes(1);
    unmount(opened.pop()!);
    expect(layer().classList.contains('open')).toBe(false);
    expect(layer().children).toHaveLength(0);
  });

  // Taking the focused element out of the page repaints the whole window: the focus leaves first.
  it('takes the focus in when it opens and gives it back before its panel goes', async () => {
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    const { panel, dialog } = open('記録');
    await tick();
    expect(document.activeElement).toBe(panel.querySelector('button'));
    let panelThere: boolean | null = null;
    opener.addEventListener('focus', () => (panelThere = panel.isConnected));
    unmount(dialog);
    opened.pop();
    expect(document.activeElement).toBe(opener);
    expect(panelThere).toBe(true);
  });
});
