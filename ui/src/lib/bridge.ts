// The page's side of the command bridge. In the desktop window calls go through WebKit's script message
// handler "invoke" (one hop per call, answered with a JSON envelope); events arrive through
// window.__TARNWICK__, which the window defines before any page script runs.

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

/** Calls a command. Resolves with its result; rejects with exactly the command's error string. */
export async function invoke<T = Json>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const reply = await transport().postMessage(JSON.stringify({ cmd, args }));
  const envelope = JSON.parse(reply) as Envelope;
  if ('error' in envelope) throw envelope.error;
  return envelope.ok as T;
}

/** Subscribes to a backend event; the returned function unsubscribes. */
export function listen<T = unknown>(event: string, fn: (payload: T) => void): () => void {
  const hub = window.__TARNWICK__;
  if (!hub) return () => {};
  return hub.listen(event, (e) => fn(e.payload as T));
}
