import { describe, expect, it } from 'vitest';
import { formatError, isAuthNetworkError, isNetworkError, NETWORK_MESSAGE, resultErrorText } from '../../src/lib/errors';

describe('network-error tests', () => {
  it.each([
    // text, auth list, formatter list
    ['connection timeout', true, true],
    ['ERROR SENDING REQUEST for url', true, true],
    ['bad request', true, false],
    ['リクエストに失敗', true, false],
    ['リクエストエラー', true, true],
    ['DNS lookup failed', true, true],
    ['fetch failed', false, true],
    ['ECONNREFUSED 127.0.0.1', false, true],
    ['getaddrinfo ENOTFOUND host', false, true],
    ['ネットワークに接続できません', true, true],
    ['HTTP 500', false, false],
    ['', false, false],
  ])('%j → auth %s, formatter %s', (text, auth, formatter) => {
    expect(isAuthNetworkError(text)).toBe(auth);
    expect(isNetworkError(text)).toBe(formatter);
  });

  it('the formatter gives the network message or the fallback, for strings and Error objects alike', () => {
    expect(formatError('Error Sending Request', '失敗')).toBe(NETWORK_MESSAGE);
    expect(formatError(new Error('connect refused'), '失敗')).toBe(NETWORK_MESSAGE);
    expect(formatError('HTTP 500', '失敗')).toBe('失敗');
    expect(formatError(undefined, '失敗')).toBe('失敗');
  });

  it.each([
    [{ error: 'timeout' }, undefined, NETWORK_MESSAGE],
    [{ error: 'boom', message: 'm' }, undefined, 'fallback'],
    [{ error: 'boom', message: 'm' }, 'error', 'boom'],
    [{ error: 'boom', message: 'm' }, 'message', 'm'],
    [{ error: null, message: '' }, 'message', 'fallback'],
    [null, 'error', 'fallback'],
  ] as const)('result %j with own field %s → %s', (result, field, expected) => {
    expect(resultErrorText(result, 'fallback', field)).toBe(expected);
  });
});
