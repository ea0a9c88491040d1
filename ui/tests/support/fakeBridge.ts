// A stand-in for the program behind the command bridge: each command answers from a table (a value, or a
// thrown string as the program's error), every call is recorded, and backend events can be emitted.
//
// The table is typed by the program's own command list (src/lib/commands.ts, generated from the C++
// declarations): a command name the program does not have, an argument it does not take or a result member
// it does not send fails the type check, so the fakes cannot drift from the program. Answers may leave out
// members the code under test does not read; a command left out of the table answers as the program does
// for a name it does not know.
import { vi } from 'vitest';
import type { CommandArgs, CommandName, CommandResult, UserProfile } from '../../src/lib/commands';

/** A result with any of its members left out, at any depth. */
export type Loose<T> = T extends (infer E)[] ? Loose<E>[] : T extends object ? { [K in keyof T]?: Loose<T[K]> } : T;

export type Answer<C extends CommandName> =
  | Loose<CommandResult<C>>
  | ((args: CommandArgs<C>) => Loose<CommandResult<C>> | Promise<Loose<CommandResult<C>>>);
export type Handlers = { [C in CommandName]?: Answer<C> };

export interface FakeBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  names(): string[];
  emit(event: string, payload: unknown): void;
  set<C extends CommandName>(cmd: C, answer: Answer<C>): void;
}

const listeners = new Map<string, ((e: { event: string; payload: unknown }) => void)[]>();

export function installFakeBridge(handlers: Handlers = {}): FakeBridge {
  const table: Record<string, unknown> = { ...handlers };
  const calls: FakeBridge['calls'] = [];

  const postMessage = vi.fn(async (message: string) => {
    const { cmd, args } = JSON.parse(message) as { cmd: string; args: Record<string, unknown> };
    calls.push({ cmd, args });
    if (!(cmd in table)) return JSON.stringify({ error: `Command ${cmd} not found` });
    const entry = table[cmd];
    try {
      const ok = typeof entry === 'function' ? await (entry as (a: unknown) => unknown)(args) : entry;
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
    set: (cmd, answer) => void (table[cmd] = answer),
  };
}

export const profile: UserProfile = {
  id: 'u-1',
  email: 'ada@example.com',
  name: 'Ada',
  picture: null,
  verified_email: true,
  locale: 'ja',
};
