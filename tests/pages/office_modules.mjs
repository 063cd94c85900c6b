// The office modules of the offline editor loaded in node, as the page bundles them: jsdom's
// DOMParser and XMLSerializer stand in for the webview's.
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { SHELL } from './outils.mjs';

export async function modulesOffice(window) {
  globalThis.DOMParser = window.DOMParser;
  globalThis.XMLSerializer = window.XMLSerializer;
  const charger = (nom) => import(pathToFileURL(path.join(SHELL, 'hors-ligne', 'office', nom)).href);
  const [paquet, xlsx, pptx] = await Promise.all([charger('paquet.js'), charger('xlsx.js'), charger('pptx.js')]);
  return { paquet, xlsx, pptx, fflate: createRequire(path.join(SHELL, 'package.json'))('fflate') };
}
