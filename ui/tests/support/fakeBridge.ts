// A stand-in for the program behind the command bridge: each command answers from a table (a value, or a
// thrown string as the program's error), every call is recorded, and backend events can be emitted.
import { vi } from 'vitest';

type Handler = (args: Record<string, unknown>) => unknown;
export type Handlers = Record<string, Handler | unknown>;

export interface FakeBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  names(): string[];
  emit(event: string, payload: unknown): void;
  set(cmd: string, handler: Handler | unknown): void;
}

const listeners = new Map<string, ((e: { event: string; payload: unknown }) => void)[]>();

export function installFakeBridge(handlers: Handlers = {}): FakeBridge {
  const table: Handlers = { ...handlers };
  const calls: FakeBridge['calls'] = [];

  const postMessage = vi.fn(async (message: string) => {
    const { cmd, args } = JSON.parse(message) as { cmd: string; args: Record<string, unknown> };
    calls.push({ cmd, args });
    if (!(cmd in table)) return JSON.stringify({ error: `Command ${cmd} not found` });
    const entry = table[cmd];
    try {
      const ok = typeof entry === 'function' ? await (entry as Handler)(args) : entry;
      return JSON.stringify({ ok: ok ?? null });
    } catch (error) {
      return JSON.stringify({ error: String(error) });
    }
  });
  window.webkit = { messageHandlers: { invoke: { postMessage } } };
  // Like the page's own hub, this one lives as long as the page: listeners registered once per page load
  // stay registered across fakes.
  window.__TARNWICK__ ??= {
    listen(event, fn) {
      listeners.set(event, [...(listeners.get(event) ?? []), fn]);
      return () => listeners.set(event, (listeners.get(event) ?? []).filter((f) => f !== fn));
    },
  };

  return {
    calls,
    names: () => calls.map((c) => c.cmd),
    emit: (event, payload) => (listeners.get(event) ?? []).forEach((fn) => fn({ event, payload })),
    set: (cmd, handler) => void (table[cmd] = handler),
  };
}

export const profile = {
  id: 'u-1',
  email: 'ada@example.com',
  name: 'Ada',
  picture: null,
  verified_email: true,
  locale: 'ja',
};
