import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, invokeUnlisted, listen } from '../../src/lib/bridge';

function installTransport(reply: (message: string) => string) {
  const postMessage = vi.fn(async (message: string) => reply(message));
  window.webkit = { messageHandlers: { invoke: { postMessage } } };
  return postMessage;
}

afterEach(() => {
  delete window.webkit;
});

describe('invoke', () => {
  it('sends one message with the command and its arguments and resolves with the result', async () => {
    const post = installTransport(() => JSON.stringify({ ok: { success: true, records: [] } }));
    await expect(invoke('get_record_history', { year: 2026, month: 12 })).resolves.toEqual({ success: true, records: [] });
    expect(post).toHaveBeenCalledTimes(1);
    expect(JSON.parse(post.mock.calls[0][0])).toEqual({ cmd: 'get_record_history', args: { year: 2026, month: 12 } });
  });

  it('rejects with exactly the error string', async () => {
    installTransport(() => JSON.stringify({ error: 'Command sync_offline_data not found' }));
    await expect(invokeUnlisted('sync_offline_data')).rejects.toBe('Command sync_offline_data not found');
  });

  it('resolves a null result', async () => {
    installTransport(() => JSON.stringify({ ok: null }));
    await expect(invoke('logout')).resolves.toBeNull();
  });

  it('rejects when there is no bridge', async () => {
    await expect(invoke('logout')).rejects.toBe('コマンドブリッジが利用できません');
  });
});

describe('listen', () => {
  it('delivers payloads until unsubscribed', () => {
    const handlers = new Map<string, (e: { event: string; payload: unknown }) => void>();
    window.__TARNWICK__ = {
      listen: (event, fn) => {
        handlers.set(event, fn);
        return () => handlers.delete(event);
      },
    };
    const seen: unknown[] = [];
    const stop = listen('auth-success', (p) => seen.push(p));
    handlers.get('auth-success')!({ event: 'auth-success', payload: { user: 'a' } });
    stop();
    expect(seen).toEqual([{ user: 'a' }]);
    expect(handlers.has('auth-success')).toBe(false);
  });
});
