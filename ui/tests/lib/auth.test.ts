import { describe, expect, it } from 'vitest';
import { classifyAuthError, processAuthError } from '../../src/lib/auth';
import { installFakeBridge } from '../support/fakeBridge';

describe('processAuthError', () => {
  it.each([
    ['User cancelled the sign-in', 'user_cancelled'],
    ['キャンセルされました', 'user_cancelled'],
    ['invalid code', 'invalid_auth_code'],
    ['コードが無効です', 'invalid_auth_code'],
    ['token exchange failed', 'token_exchange_failed'],
    ['トークン交換に失敗', 'token_exchange_failed'],
    ['request timed out: Timeout', 'network_error'],
    ['something else', 'unknown_error'],
  ])('%j → %s', (text, kind) => {
    expect(classifyAuthError(text)).toBe(kind);
  });

  it('hands the type and the text to handle_auth_error', async () => {
    const bridge = installFakeBridge({ handle_auth_error: { user_message: 'x' } });
    await processAuthError('invalid code');
    expect(bridge.calls).toEqual([{ cmd: 'handle_auth_error', args: { errorType: 'invalid_auth_code', errorDetails: 'invalid code' } }]);
  });
});
