// Everything the first screen needs, loaded by main.ts once the session restore is on its way.
import { mount } from 'svelte';
import App from './App.svelte';
import './app.css';

export function start(target: HTMLElement) {
  return mount(App, { target });
}
