// The authentication client: one thin wrapper per command, and the classification of sign-in failures.
import { invoke, invokeUnlisted } from './bridge';
import { errorText, isAuthNetworkError } from './errors';

export const setOAuthConfig = (config: Record<string, unknown>) => invoke('set_oauth_config', { config });
export const getOAuthConfig = () => invoke('get_oauth_config');
export const validateOAuthConfig = (config: Record<string, unknown>) => invoke('validate_oauth_config', { config });
export const startLogin = () => invoke('start_google_login_via_api');
export const getLoginStatus = () => invoke('get_login_status');
export const logout = () => invoke('logout');
export const refreshToken = () => invoke('refresh_token');
export const autoRefreshToken = () => invoke('auto_refresh_token');
export const checkTokenExpiry = () => invoke('check_token_expiry');
export const handleTokenRefreshFailure = (errorMessage: string) =>
  invoke('handle_token_refresh_failure', { errorMessage });
export const getDetailedLoginStatus = () => invoke('get_login_status_detailed');
export const handleAuthError = (errorType: string, errorDetails: string, statusCode?: number | null) =>
  invoke('handle_auth_error', { errorType, errorDetails, statusCode });
export const recordAuthFailure = (errorType: string) => invoke('record_auth_failure', { errorType });
export const resetAuthFailureCount = () => invoke('reset_auth_failure_count');
export const checkSecurityLockout = () => invoke('check_security_lockout');
export const checkNetworkConnectivity = () => invoke('check_network_connectivity');
export const handleNetworkError = (errorDetails: string, operation: string) =>
  invoke('handle_network_error', { errorDetails, operation });
export const switchToOfflineMode = (reason: string) => invoke('switch_to_offline_mode', { reason });
export const switchToOnlineMode = () => invoke('switch_to_online_mode');
export const refreshJwtToken = () => invoke('refresh_jwt_with_google_token');
export const autoRefreshJwtIfNeeded = () => invoke('auto_refresh_jwt_if_needed');
export const getUserProfile = () => invoke('get_user_profile');
export const restoreSession = () => invoke('restore_session');
export const saveUserToDatabase = (user: Record<string, unknown>) => invoke('save_user_to_database', { user });
export const getUserFromDatabase = (userId: string) => invoke('get_user_from_database', { userId });
export const logLoginEvent = (userId: string, eventType: string) => invoke('log_login_event', { userId, eventType });
/** The program registers no such command: this call always fails with the bridge's not-found error. */
export const syncOfflineData = () => invokeUnlisted('sync_offline_data');
export const checkApiConfigAvailability = () => invoke('check_api_config_availability');
export const getConfigDetails = () => invoke('get_config_details');

export type AuthErrorKind = 'user_cancelled' | 'invalid_auth_code' | 'token_exchange_failed' | 'network_error' | 'unknown_error';

export function classifyAuthError(text: string): AuthErrorKind {
  const has = (...words: string[]) => words.some((w) => text.includes(w));
  if (has('cancelled', 'キャンセル')) return 'user_cancelled';
  if (has('invalid', '無効')) return 'invalid_auth_code';
  if (has('token', 'トークン')) return 'token_exchange_failed';
  if (isAuthNetworkError(text)) return 'network_error';
  return 'unknown_error';
}

/** Classifies a sign-in failure and hands it to the backend, which answers a display-ready record. */
export function processAuthError(error: unknown) {
  const text = errorText(error);
  return handleAuthError(classifyAuthError(text), text);
}
