import { afterEach, describe, expect, it, vi } from 'vitest';
import { saveFile } from '../../src/lib/saveFile';

afterEach(() => {
  delete window.webkit;
});

describe('saveFile', () => {
  it.each([
    [{ saved: '/home/u/tarnwick-2026-12.csv' }, { saved: '/home/u/tarnwick-2026-12.csv' }],
    [{ cancelled: true }, { cancelled: true }],
  ])('hands name and text to the window and resolves with %j', async (reply, expected) => {
    const postMessage = vi.fn(async (_message: string) => JSON.stringify(reply));
    window.webkit = { messageHandlers: { saveFile: { postMessage } } } as never;
    await expect(saveFile('tarnwick-2026-12.csv', '\uFEFFa,b\r\n')).resolves.toEqual(expected);
    expect(JSON.parse(postMessage.mock.calls[0][0])).toEqual({ suggestedName: 'tarnwick-2026-12.csv', content: '\uFEFFa,b\r\n' });
  });

  it("rejects with the window's error text", async () => {
    const text = 'ファイルの保存に失敗しました: /x: Permission denied';
    window.webkit = { messageHandlers: { saveFile: { postMessage: async () => JSON.stringify({ error: text }) } } } as never;
    await expect(saveFile('a.csv', '')).rejects.toBe(text);
  });

  it('rejects outside the window', async () => {
    await expect(saveFile('a.csv', '')).rejects.toBe('ファイルの保存はこのウィンドウでは利用できません');
  });
});
