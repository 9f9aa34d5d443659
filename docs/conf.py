# The manual's Sphinx settings. scripts/docs.sh builds it: it copies these
# pages beside the pages and pictures it generates (generated/), and puts
# the Python module of the same build on the path for the API reference.
import os
import sys

sys.path.insert(0, os.environ["TORVELLA_PYTHON_DIR"])
import torvella  # noqa: E402  (the module the API reference describes)

project = "Torvella"
author = "The Torvella developers"
copyright = "the Torvella developers"
release = version = torvella.__version__

extensions = ["myst_parser", "sphinx.ext.autodoc", "sphinx.ext.napoleon"]
source_suffix = {".md": "markdown"}
myst_enable_extensions = ["colon_fence", "deflist"]
# Links to a heading of another page ([text](runner.md#outputs)) are
# checked like every other reference.
myst_heading_anchors = 3
exclude_patterns = ["tools", "_theme_fixes", "generated/*-pictures.md", "generated/parameters.md", "generated/sensing.md",
                    "generated/options.md"]

# Every reference must resolve; a broken one is a warning, and the build
# turns warnings into errors. The types the API names from numpy and pandas
# have no pages here to link to.
nitpicky = True
nitpick_ignore = [
    ("py:obj", "True"),
    ("py:obj", "False"),
    ("py:obj", "None"),
    ("py:class", "os.PathLike"),
    ("py:class", "collections.abc.Callable"),
    ("py:class", "collections.abc.Iterable"),
    ("py:class", "numpy.ndarray"),
    ("py:class", "numpy.int32"),
    ("py:class", "numpy.uint8"),
    ("py:class", "pandas.DataFrame"),
    ("py:class", "dask.distributed.Client"),
    ("py:class", "pybind11_builtins.pybind11_object"),
]
# "(int, int)", a pair, is split at its comma like a list of types.
nitpick_ignore_regex = [("py:class", r"\(int|int\)")]

autodoc_member_order = "bysource"
napoleon_numpy_docstring = True
napoleon_google_docstring = False
napoleon_use_rtype = False
# "int, default 100", "{"ten", "one"}": the numpy style's ways of writing a
# type, read as such rather than as names of classes.
napoleon_preprocess_types = True
# The plain words the docstrings use for a type, as Python names them.
napoleon_type_aliases = {
    "path": "os.PathLike",
    "callable": "collections.abc.Callable",
    "iterable": "collections.abc.Iterable",
}


def _write_theme_fixes(folder):
    """Debian's furo ships its script as the ES module it is written as, and
    its style sheet imports normalize.css from the root of a web server
    (/javascript/...). Neither loads from a file:// manual, and a browser
    reports both as errors. The fixed copies go where they override the
    theme's: the script with the scrollspy it imports put before it, as one
    classic script, and the style sheet importing normalize.css from beside
    it, where scripts/docs.sh links Debian's node-normalize.css."""
    import furo

    static = os.path.join(os.path.dirname(furo.__file__), "theme", "furo", "static")
    with open(os.path.join(static, "scripts", "furo.js"), encoding="utf-8") as f:
        script = f.read()
    with open(os.path.join(static, "scripts", "gumshoe-patched.js"), encoding="utf-8") as f:
        gumshoe = f.read()
    with open(os.path.join(static, "styles", "furo.css"), encoding="utf-8") as f:
        style = f.read()
    imports = 'import Gumshoe from "./gumshoe-patched.js";'
    normalize = "@import url(/javascript/normalize.css/normalize.css);"
    if imports not in script or normalize not in style:
        raise RuntimeError("furo's script or style sheet is not the one scripts/docs.sh knows how to fix")
    os.makedirs(os.path.join(folder, "scripts"), exist_ok=True)
    os.makedirs(os.path.join(folder, "styles"), exist_ok=True)
    with open(os.path.join(folder, "scripts", "furo.js"), "w", encoding="utf-8") as f:
        f.write(gumshoe + "\n" + script.replace(imports, ""))
    with open(os.path.join(folder, "styles", "furo.css"), "w", encoding="utf-8") as f:
        f.write(style.replace(normalize, "@import url(normalize.css);"))


_write_theme_fixes(os.path.join(os.path.dirname(os.path.abspath(__file__)), "_theme_fixes"))


def _stub_types():
    """{"World.agents": "dict[str, npt.NDArray[np.int32]]", ...}: the types
    torvella.pyi gives the properties and attributes, which the compiled
    module cannot tell autodoc."""
    import ast

    with open(os.path.join(os.environ["TORVELLA_PYTHON_DIR"], "torvella.pyi"), encoding="utf-8") as f:
        stub = ast.parse(f.read())
    types = {}
    for cls in (n for n in stub.body if isinstance(n, ast.ClassDef)):
        for item in cls.body:
            if isinstance(item, ast.FunctionDef) and any(
                    isinstance(d, ast.Name) and d.id == "property" for d in item.decorator_list):
                types[f"{cls.name}.{item.name}"] = ast.unparse(item.returns)
            elif isinstance(item, ast.AnnAssign) and isinstance(item.target, ast.Name):
                types[f"{cls.name}.{item.target.id}"] = ast.unparse(item.annotation)
    return types


def _add_stub_type(types):
    def add(app, what, name, obj, options, lines):
        if what in ("property", "attribute"):
            short = name.removeprefix("torvella.")
            if short not in types:
                raise ValueError(f"torvella.pyi gives no type for {short}")
            lines += ["", f"*Type:* ``{types[short]}``"]
    return add


def setup(app):
    app.connect("autodoc-process-docstring", _add_stub_type(_stub_types()))
    # A property's docstring here opens with a sentence, not with the
    # numpy style's "type: description" line that napoleon would split at
    # its first colon; properties keep their text as written.
    listeners = app.events.listeners["autodoc-process-docstring"]
    for i, listener in enumerate(listeners):
        if getattr(listener.handler, "__module__", "") == "sphinx.ext.napoleon":
            napoleon_handler = listener.handler

            def unless_property(app, what, name, obj, options, lines, handler=napoleon_handler):
                if what not in ("property", "attribute"):
                    handler(app, what, name, obj, options, lines)

            listeners[i] = listener._replace(handler=unless_property)

# "--csv" stays two hyphens wherever it is written, not a dash.
smartquotes = False

html_theme = "furo"
html_title = f"Torvella {release}"
# The installed manual carries no copies of its own sources, and no date
# that would change the files from one build to the next.
html_copy_source = False
html_show_sourcelink = False
html_last_updated_fmt = None
html_static_path = ["_static", "_theme_fixes"]
html_favicon = os.path.join(os.environ["TORVELLA_SOURCE_DIR"], "packaging", "org.torvella.torvella.svg")
html_css_files = ["torvella.css"]
