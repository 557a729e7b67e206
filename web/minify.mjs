// Minifies one of the site's scripts for the browser: the source in web/
// (and Emscripten's loader) keep their comments and names for those who
// read them; the site sends about half the bytes, and the browser has less
// to parse before the first move. terser is one of web/'s npm packages.
// With --called-on-load, the script begins with the comment that asks
// Chromium (136 and later) to compile all its functions as it loads the
// file: those of the page's scripts mostly run before the first move,
// and compiled one by one on their first calls they kept that move
// waiting some 5 to 10 ms more.
//
//   node minify.mjs NODE_MODULES INPUT OUTPUT [--called-on-load]
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [nodeModules, input, output, ...options] = process.argv.slice(2);
const calledOnLoad = options.includes("--called-on-load");
if (output === undefined || options.some((option) => option !== "--called-on-load")) {
  console.error("usage: node minify.mjs NODE_MODULES INPUT OUTPUT [--called-on-load]");
  process.exit(2);
}
const { minify } = createRequire(path.join(nodeModules, "resolve.js"))("terser");
// Classic scripts: their top-level names (createNinerooms, the service
// worker's handlers) are what other files call, so only local names are
// shortened.
const result = await minify(fs.readFileSync(input, "utf8"), {
  ecma: 2022,
  compress: { passes: 2 },
  mangle: true,
  format: { comments: false, preamble: calledOnLoad ? "//# allFunctionsCalledOnLoad" : undefined },
});
fs.writeFileSync(output, result.code);
