import { mount } from 'svelte';
import App from './App.svelte';
import './app.css';
import { beginSessionRestore } from './lib/guard';
import { currentPath, isRoute } from './lib/router';
import { get } from 'svelte/store';

// Every screen but sign-in restores the session first: ask now, while the page is still being built.
const path = get(currentPath);
if (path !== '/login' && isRoute(path)) beginSessionRestore();

export default mount(App, { target: document.getElementById('app')! });
