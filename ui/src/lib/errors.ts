// Turning failures into the texts screens show. Commands reject with their error string; a few paths throw
// Error objects; results carry `error` or `message` fields. Everything ends as one text.

export const NETWORK_MESSAGE = 'ネットワークエラーが発生しました。接続を確認してください。';

/** Words that mark a failure as a network problem for the authentication side (token checks, sign-in). */
const AUTH_NETWORK_KEYWORDS = ['timeout', 'タイムアウト', 'connect', '接続', 'dns', 'DNS', 'network', 'ネットワーク', 'request', 'リクエスト'];

/** The narrower list the screens' error texts use: "request" alone is not enough here. */
const FORMATTER_NETWORK_KEYWORDS = [
  'timeout', 'タイムアウト', 'connect', '接続', 'network', 'ネットワーク', 'dns', 'fetch',
  'econnrefused', 'enotfound', 'リクエストエラー', 'error sending request',
];

function containsAny(text: string, keywords: readonly string[]): boolean {
  const lower = text.toLowerCase();
  return keywords.some((k) => lower.includes(k.toLowerCase()));
}

/** The text of anything thrown or rejected: a command's error string, an Error's message, else its string form. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && 'message' in error && typeof error.message === 'string') return error.message;
  return error == null ? '' : String(error);
}

export function isAuthNetworkError(error: unknown): boolean {
  return containsAny(errorText(error), AUTH_NETWORK_KEYWORDS);
}

export function isNetworkError(error: unknown): boolean {
  return containsAny(errorText(error), FORMATTER_NETWORK_KEYWORDS);
}

/** What a screen shows for a failure: the network message for network trouble, else the caller's fallback. */
export function formatError(error: unknown, fallback: string): string {
  return isNetworkError(error) ? NETWORK_MESSAGE : fallback;
}

/**
 * The text for an unsuccessful command result: the network message when its `error` is network trouble, else
 * the result's own `ownField` text when asked for and present, else the fallback.
 */
export function resultErrorText(
  result: { error?: string | null; message?: string | null } | null | undefined,
  fallback: string,
  ownField?: 'error' | 'message',
): string {
  const detail = result?.error ?? null;
  if (detail && isNetworkError(detail)) return NETWORK_MESSAGE;
  return (ownField && result?.[ownField]) || fallback;
}
