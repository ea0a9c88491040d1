// The session's first round trips, started by the page's first script before the screens load: this module
// and what it imports stay free of the UI framework, so that script stays small and runs at once.
import * as auth from './auth';
import { errorText } from './errors';

export interface ConfigInit {
  success: boolean;
  config_source: 'api_server' | 'none' | 'error';
  message: string;
}

export async function initializeConfig(): Promise<ConfigInit> {
  try {
    const status = await auth.checkApiConfigAvailability();
    if (status.api_available) {
      console.log('✅ APIサーバーから設定を取得しました');
      return {
        success: true,
        config_source: 'api_server',
        message: 'APIサーバーから設定を正常に取得しました。Google認証情報はサーバー側で安全に管理されています。',
      };
    }
    console.log('❌ APIサーバーが利用できません');
    return {
      success: false,
      config_source: 'none',
      message: 'APIサーバーに接続できません。AUTH_API_URL環境変数が正しく設定されていることを確認してください。',
    };
  } catch (error) {
    console.error('設定初期化に失敗:', error);
    return { success: false, config_source: 'error', message: `設定初期化に失敗しました: ${errorText(error)}` };
  }
}

export function checkAndRestore(): ReturnType<typeof auth.restoreSession> {
  return initializeConfig().then(() => auth.restoreSession());
}

let early: ReturnType<typeof auth.restoreSession> | null = null;

/**
 * Starts the configuration check and the session restore as the page starts, before any screen is mounted,
 * so that their round trips overlap loading and building the page; the first guard takes the answer over.
 */
export function beginSessionRestore(): void {
  early = checkAndRestore();
  early.catch(() => {}); // the guard that takes it over reports a failure
}

/** The restore begun at start, once: the first guard to ask takes it over. */
export function takeEarlyRestore(): ReturnType<typeof auth.restoreSession> | null {
  const pending = early;
  early = null;
  return pending;
}
