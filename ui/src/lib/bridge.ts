// The page's side of the command bridge. In the desktop window calls go through WebKit's script message
// handler "invoke" (one hop per call, answered with a JSON envelope); events arrive through
// window.__TARNWICK__, which the window defines before any page script runs.

import type { CommandArgs, CommandName, CommandResult } from './commands';

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

type Envelope = { ok: Json } | { error: string };

interface Transport {
  postMessage(message: string): Promise<string>;
}

interface EventHub {
  listen(event: string, fn: (e: { event: string; payload: unknown }) => void): () => void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { invoke?: Transport } };
    __TARNWICK__?: EventHub;
  }
}

function transport(): Transport {
  const handler = window.webkit?.messageHandlers?.invoke;
  if (!handler) throw 'コマンドブリッジが利用できません';
  return handler;
}

async function call(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  const reply = await transport().postMessage(JSON.stringify({ cmd, args }));
  const envelope = JSON.parse(reply) as Envelope;
  if ('error' in envelope) throw envelope.error;
  return envelope.ok;
}

/**
 * Calls a command of the program's list (commands.ts, generated from the C++ declarations). Resolves with
 * its result; rejects with exactly the command's error string. Keys a command does not declare are ignored
 * by the program, so callers may pass extra ones.
 */
export function invoke<C extends CommandName>(
  cmd: C,
  args: CommandArgs<C> & Record<string, unknown> = {} as CommandArgs<C>,
): Promise<CommandResult<C>> {
  return call(cmd, args) as Promise<CommandResult<C>>;
}

/** Calls a name the program does not list; it answers "Command {name} not found". */
export function invokeUnlisted(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return call(cmd, args);
}

/** Subscribes to a backend event; the returned function unsubscribes. */
export function listen<T = unknown>(event: string, fn: (payload: T) => void): () => void {
  const hub = window.__TARNWICK__;
  if (!hub) return () => {};
  return hub.listen(event, (e) => fn(e.payload as T));
}
