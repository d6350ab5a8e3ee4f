<?xml version="1.0" encoding="UTF-8"?>
<!-- Shows "KeyBindings.xml" as a printable table: one row per binding. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>

  <xsl:template match="/KeyboardBindings">
    <html>
      <head>
        <title>Key Bindings</title>
        <style type="text/css">
          body { font-family: sans-serif; font-size: 10pt; }
          table { border-collapse: collapse; margin-bottom: 1.5em; }
          th, td { border: 1px solid #999; padding: 2px 8px; text-align: left; }
          th { background: #ddd; }
          h2 { font-size: 12pt; margin-bottom: 0.3em; }
        </style>
      </head>
      <body>
        <h1>Key Bindings</h1>
        <xsl:apply-templates select="Categories/Category"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="Category">
    <h2><xsl:value-of select="Identifier"/></h2>
    <table>
      <tr><th>Topic</th><th>Binding</th><th>Key</th></tr>
      <xsl:for-each select="KeyBindings/KeyBinding">
        <tr class="binding">
          <td><xsl:value-of select="Topic"/></td>
          <td><xsl:value-of select="Binding"/></td>
          <td><xsl:value-of select="Key"/></td>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>
</xsl:stylesheet>
